#include "values/FirmwareImage.h"

#include "values/Failure.h"

#include <QFile>
#include <QFileInfo>

namespace {
[[noreturn]] void refuse(const QString& path, const QString& reason) {
    throw Failure(QStringLiteral("The upgrade file [ %1 ] %2\n").arg(path, reason));
}

QString reason(FirmwareImage::Problem problem, qint64 size) {
    using Problem = FirmwareImage::Problem;
    switch (problem) {
    case Problem::Missing:
        return QStringLiteral("does not exist!!!");
    case Problem::Folder:
        return QStringLiteral("is a folder, not a file.");
    case Problem::NotRegularFile:
        break;
    case Problem::Empty:
        return QStringLiteral("is empty.");
    case Problem::TooLarge:
        return QStringLiteral("is too large: %1 bytes, at most %2.")
            .arg(size)
            .arg(FirmwareImage::MaxSize);
    }
    return QStringLiteral("is not a regular file (a pipe or a device?).");
}

void requireRegularFile(const QString& path) {
    if (const auto problem = FirmwareImage::problemWith(path))
        refuse(path, reason(*problem, QFileInfo(path).size()));
}
} // namespace

std::optional<FirmwareImage::Problem> FirmwareImage::problemWith(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return Problem::Missing;
    if (info.isDir())
        return Problem::Folder;
    if (!info.isFile())
        return Problem::NotRegularFile;
    if (info.size() == 0)
        return Problem::Empty;
    if (info.size() > MaxSize)
        return Problem::TooLarge;
    return std::nullopt;
}

QByteArray FirmwareImage::load(const QString& path) {
    requireRegularFile(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        refuse(path, QStringLiteral("cannot be read: %1.").arg(file.errorString()));
    if (file.isSequential())
        refuse(path, reason(Problem::NotRegularFile, 0));
    const QByteArray bytes = file.read(MaxSize + 1);
    if (file.error() != QFileDevice::NoError)
        refuse(path, QStringLiteral("cannot be read: %1.").arg(file.errorString()));
    if (bytes.isEmpty())
        refuse(path, reason(Problem::Empty, 0));
    if (bytes.size() > MaxSize)
        refuse(path, QStringLiteral("is too large: more than %1 bytes.").arg(MaxSize));
    return bytes;
}
