#pragma once

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QString>

inline bool writeFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Random bytes as a firmware image, the same for the same size. The last one is no XMODEM pad
// byte (0x1A), which the chip strips from the end of an image, as receivers do.
inline QByteArray randomImage(qsizetype size) {
    QByteArray image(size, Qt::Uninitialized);
    QRandomGenerator random{quint32(size)};
    for (char& byte : image)
        byte = char(random.bounded(256));
    if (size > 0)
        image[size - 1] = 'E';
    return image;
}
