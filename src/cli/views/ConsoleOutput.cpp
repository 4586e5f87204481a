#include "views/ConsoleOutput.h"

#include "records/AppendMode.h"

#include <cstdio>

ConsoleOutput::ConsoleOutput(const ConsoleSettings& settings)
    : m_hexMode(settings.hex)
    , m_timestamps(settings.timestamps)
    , m_log(QStringLiteral("log"), settings.logPath)
    , m_rawLog(QStringLiteral("raw log"), settings.rawLogPath) {}

bool ConsoleOutput::openLog() {
    m_error = m_log.open();
    if (m_error.isEmpty())
        m_error = m_rawLog.open();
    return m_error.isEmpty();
}

bool ConsoleOutput::showText(const QString& text) {
    return m_hexMode || show(text);
}

bool ConsoleOutput::showBytes(const QByteArray& bytes) {
    if (!m_error.isEmpty() || !ok(m_rawLog.append(bytes)))
        return false;
    return !m_hexMode || show(m_hex.add(bytes));
}

bool ConsoleOutput::flush() {
    return show(m_hex.flush());
}

bool ConsoleOutput::show(const QString& text) {
    if (!m_error.isEmpty())
        return false;
    if (text.isEmpty())
        return true;
    const QByteArray bytes =
        (m_timestamps ? m_stamper.stamp(text, QTime::currentTime()) : text).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
    return ok(m_log.append(bytes));
}

// True while nothing went wrong; the first error is kept.
bool ConsoleOutput::ok(const QString& error) {
    if (error.isEmpty())
        return true;
    m_error = error;
    return false;
}
