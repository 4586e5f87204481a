#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// A firmware image read whole before any port is touched, so that a FIFO, a device, a folder,
// an empty or a huge file is refused with its reason and nothing reaches the chip.
namespace FirmwareImage {
inline constexpr qint64 MaxSize = 64 * 1024 * 1024;

enum class Problem { Missing, Folder, NotRegularFile, Empty, TooLarge };

// What keeps the file from being sent, seen without reading a byte; none for a regular file
// of a size that fits.
std::optional<Problem> problemWith(const QString& path);

// Raises Failure naming the file and why it cannot be sent.
QByteArray load(const QString& path);
} // namespace FirmwareImage
