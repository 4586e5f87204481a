#include "values/FirmwareImage.h"

#include "values/Failure.h"

#include <QFile>
#include <QFileInfo>

namespace {
[[noreturn]] void refuse(const QString& path, const QString& reason) {
    throw Failure(QStringLiteral("The upgrade file [ %1 ] %2\n").arg(path, reason));
}

void requireRegularFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        refuse(path, QStringLiteral("does not exist!!!"));
    if (info.isDir())
        refuse(path, QStringLiteral("is a folder, not a file."));
    if (!info.isFile())
        refuse(path, QStringLiteral("is not a regular file (a pipe or a device?)."));
    if (info.size() == 0)
        refuse(path, QStringLiteral("is empty."));
    if (info.size() > FirmwareImage::MaxSize)
        refuse(path, QStringLiteral("is too large: %1 bytes, at most %2.")
                         .arg(info.size())
                         .arg(FirmwareImage::MaxSize));
}
} // namespace

QByteArray FirmwareImage::load(const QString& path) {
    requireRegularFile(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        refuse(path, QStringLiteral("cannot be read: %1.").arg(file.errorString()));
    if (file.isSequential())
        refuse(path, QStringLiteral("is not a regular file (a pipe or a device?)."));
    const QByteArray bytes = file.read(MaxSize + 1);
    if (file.error() != QFileDevice::NoError)
        refuse(path, QStringLiteral("cannot be read: %1.").arg(file.errorString()));
    if (bytes.isEmpty())
        refuse(path, QStringLiteral("is empty."));
    if (bytes.size() > MaxSize)
        refuse(path, QStringLiteral("is too large: more than %1 bytes.").arg(MaxSize));
    return bytes;
}
