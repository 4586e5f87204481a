#include "views/StandardOutput.h"

#include "options/CommandLine.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
// An empty text, or why something written to standard output so far did not get out.
QString flushError() {
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return {};
    // A failure before this flush is known by the stream's error flag alone.
    const QString reason = errno != 0 ? QString::fromLocal8Bit(std::strerror(errno))
                                      : QStringLiteral("a write failed");
    return QStringLiteral("cannot write to standard output: %1").arg(reason);
}

bool said(const QString& error) {
    if (error.isEmpty())
        return true;
    CommandLine::printNote(error);
    return false;
}
} // namespace

QString StandardOutput::writeQuietly(const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    return flushError();
}

bool StandardOutput::write(const QByteArray& bytes) {
    return said(writeQuietly(bytes));
}

bool StandardOutput::flushed() {
    return said(flushError());
}
