/*
 * Judges a file by what the file system says of it, then reads it whole into memory, and turns
 * each obstacle into a Refusal worded for the user. The file can change between the check and the
 * read, so the kind, emptiness and size are tested again on the opened file and its bytes.
 */
#include "values/FirmwareImage.h"

#include <QFile>
#include <QFileInfo>

namespace {
using Problem = FirmwareImage::Problem;

// `size` is unknown (0) for a file that grew while read.
QString reason(Problem problem, qint64 size, const QString& systemText) {
    switch (problem) {
    case Problem::Missing:
        return QStringLiteral("does not exist!!!");
    case Problem::Folder:
        return QStringLiteral("is a folder, not a file.");
    case Problem::NotRegularFile:
        // Leaves the switch for the return below it, which also gives a text for a value outside
        // the enum.
        break;
    case Problem::Empty:
        return QStringLiteral("is empty.");
    case Problem::TooLarge:
        if (size > 0)
            return QStringLiteral("is too large: %1 bytes, at most %2.")
                .arg(size)
                .arg(FirmwareImage::MaxSize);
        return QStringLiteral("is too large: more than %1 bytes.").arg(FirmwareImage::MaxSize);
    case Problem::Unreadable:
        return QStringLiteral("cannot be read: %1.").arg(systemText);
    }
    return QStringLiteral("is not a regular file (a pipe or a device?).");
}

[[noreturn]] void refuse(const QString& path, Problem problem, const QString& systemText = {},
                         qint64 size = 0) {
    // Path and reason go in through one arg call, so a path that holds "%2" is not filled in as a
    // place marker.
    throw FirmwareImage::Refusal(
        QStringLiteral("The upgrade file [ %1 ] %2\n").arg(path, reason(problem, size, systemText)),
        problem, systemText);
}
} // namespace

std::optional<FirmwareImage::Problem> FirmwareImage::problemWith(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return Problem::Missing;
    if (info.isDir())
        return Problem::Folder;
    // Comes before the size test: a pipe or a device usually reports size 0 and would be called
    // empty.
    if (!info.isFile())
        return Problem::NotRegularFile;
    if (info.size() == 0)
        return Problem::Empty;
    // A file of exactly MaxSize, 67108864 bytes, still passes.
    if (info.size() > MaxSize)
        return Problem::TooLarge;
    return std::nullopt;
}

QByteArray FirmwareImage::load(const QString& path) {
    // Done before opening, since opening a FIFO for reading would wait for a writer.
    if (const auto problem = problemWith(path))
        refuse(path, *problem, {}, QFileInfo(path).size());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        refuse(path, Problem::Unreadable, file.errorString());
    if (file.isSequential())
        refuse(path, Problem::NotRegularFile);
    // One byte more than allowed tells a file that just fits from one that grew past the limit,
    // and bounds the memory used.
    const QByteArray bytes = file.read(MaxSize + 1);
    // Tested before emptiness, because a failed read can also return no bytes.
    if (file.error() != QFileDevice::NoError)
        refuse(path, Problem::Unreadable, file.errorString());
    if (bytes.isEmpty())
        refuse(path, Problem::Empty);
    if (bytes.size() > MaxSize)
        refuse(path, Problem::TooLarge);
    return bytes;
}
