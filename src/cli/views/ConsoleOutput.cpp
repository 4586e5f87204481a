/*
 * Passes received bytes through a chain that stops at the first error. take() stores them in the
 * raw log before anything is shown, then show() writes the raw or formatted text to standard
 * output and after that to the log. ok() keeps the error that makes later calls do nothing.
 */
#include "views/ConsoleOutput.h"

#include "views/StandardOutput.h"

ConsoleOutput::ConsoleOutput(const ConsoleSettings& settings)
    : m_raw(settings.raw)
    , m_log(QStringLiteral("log"), settings.logPath)
    , m_rawLog(QStringLiteral("raw log"), settings.rawLogPath) {
    m_stream.setHex(settings.hex);
    m_stream.setTimestamps(settings.timestamps);
}

bool ConsoleOutput::openLog() {
    m_error = m_log.open();
    if (m_error.isEmpty())
        m_error = m_rawLog.open();
    return m_error.isEmpty();
}

void ConsoleOutput::take(const QByteArray& bytes) {
    if (!failed() && ok(m_rawLog.append(bytes)))
        show(m_raw ? bytes : m_stream.show(bytes));
}

bool ConsoleOutput::flush() {
    return show(m_stream.flush());
}

bool ConsoleOutput::show(const QByteArray& text) {
    if (failed())
        return false;
    if (text.isEmpty())
        return true;
    return ok(StandardOutput::writeQuietly(text)) && ok(m_log.append(text));
}

// True while nothing went wrong; the first error is kept.
bool ConsoleOutput::ok(const QString& error) {
    if (error.isEmpty())
        return true;
    m_error = error;
    return false;
}
