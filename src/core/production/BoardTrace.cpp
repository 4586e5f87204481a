/*
 * Ties a recorder to one board: the worker's lines and the procedure's messages go into the same
 * recorder, and the outcome decides at the end whether its file stays. finish() is the last call.
 */
#include "production/BoardTrace.h"

#include "link/TracingLine.h"

#include <QDir>

namespace {
QString pathFor(const TraceSettings& settings, const QString& port, const QDateTime& start) {
    if (!settings.file.isEmpty())
        return settings.file;
    return QDir(settings.dir).filePath(BoardTrace::fileName(port, start));
}
} // namespace

// A file named by the user is kept even for a board that passed; in a folder that takes keepAll.
BoardTrace::BoardTrace(const TraceSettings& settings, const QString& port, const QDateTime& start)
    : m_recorder(std::make_shared<TraceRecorder>(pathFor(settings, port, start)))
    , m_keepPassed(!settings.file.isEmpty() || settings.keepAll) {}

SerialLineFactory BoardTrace::wrap(SerialLineFactory factory) const {
    return TracingLine::factory(std::move(factory), m_recorder);
}

// The ticks and echoed characters of a wait are bytes the trace has already.
void BoardTrace::note(const QString& text) const {
    if (text.trimmed().size() > 1)
        m_recorder->note(text);
}

QString BoardTrace::finish(bool succeeded) {
    if (!succeeded || m_keepPassed)
        return m_recorder->finish();
    m_recorder->discard();
    return {};
}

// "/dev/serial/by-id/a" gives "serial_by-id_a", and "/tmp/tty0" gives "tmp_tty0": the leading '_'
// left by a path outside /dev is dropped. The milliseconds keep quick repeats on one port apart.
QString BoardTrace::fileName(const QString& port, const QDateTime& start) {
    QString name = port;
    if (name.startsWith(QLatin1String("/dev/")))
        name.remove(0, 5);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    if (name.startsWith(QLatin1Char('_')))
        name.remove(0, 1);
    return name + QLatin1Char('-') + start.toUTC().toString("yyyyMMdd-HHmmss-zzz") +
           QStringLiteral(".trace");
}
