#pragma once

#include "values/Failure.h"

#include <QByteArray>
#include <QString>
#include <optional>

// A firmware image read whole before any port is touched, so that a FIFO, a device, a folder,
// an empty or a huge file is refused with its reason and nothing reaches the chip.
namespace FirmwareImage {
inline constexpr qint64 MaxSize = 64 * 1024 * 1024;

enum class Problem { Missing, Folder, NotRegularFile, Empty, TooLarge, Unreadable };

// Why `load` refused a file; the system's words when it could not be read.
class Refusal : public Failure {
public:
    Refusal(const QString& text, Problem problem, const QString& systemText)
        : Failure(text)
        , m_problem(problem)
        , m_systemText(systemText) {}

    Problem problem() const { return m_problem; }
    const QString& systemText() const { return m_systemText; }

private:
    Problem m_problem;
    QString m_systemText;
};

// What keeps the file from being sent, seen without reading a byte; none for a regular file
// of a size that fits.
std::optional<Problem> problemWith(const QString& path);

// Raises Refusal naming the file and why it cannot be sent.
QByteArray load(const QString& path);
} // namespace FirmwareImage
