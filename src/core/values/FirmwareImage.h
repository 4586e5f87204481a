#pragma once

#include <QByteArray>
#include <QString>

// A firmware image read whole before any port is touched, so that a FIFO, a device, a folder,
// an empty or a huge file is refused with its reason and nothing reaches the chip.
namespace FirmwareImage {
inline constexpr qint64 MaxSize = 64 * 1024 * 1024;

// Raises Failure naming the file and why it cannot be sent.
QByteArray load(const QString& path);
} // namespace FirmwareImage
