/*
 * Sends console output to standard output and, once openLog() has opened it, to a log file as the
 * same UTF-8 bytes. Callers may pass both decoded text and raw bytes: the hex setting picks which
 * of the two is shown, and the other call returns true without effect. Both paths end in show(),
 * where the first error sticks in m_error and makes each later call return false.
 */
#include "ConsoleOutput.h"

#include "AppendMode.h"

#include <cstdio>

ConsoleOutput::ConsoleOutput(const ConsoleSettings& settings)
    : m_hexMode(settings.hex)
    , m_timestamps(settings.timestamps)
    , m_log(settings.logPath) {}

bool ConsoleOutput::openLog() {
    if (m_log.fileName().isEmpty() || m_log.open(appendModeFor(m_log.fileName())))
        return true;
    m_error = QStringLiteral("Cannot open the log file %1: %2")
                  .arg(m_log.fileName(), m_log.errorString());
    return false;
}

bool ConsoleOutput::showText(const QString& text) {
    return m_hexMode || show(text);
}

bool ConsoleOutput::showBytes(const QByteArray& bytes) {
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
    // One clock reading stamps the whole text, and the stamped bytes serve both outputs, so the
    // log matches the screen.
    const QByteArray bytes =
        (m_timestamps ? m_stamper.stamp(text, QTime::currentTime()) : text).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
    if (!m_log.isOpen())
        return true;
    // Unbuffered in effect: a full disk is found out with the text that did not fit.
    if (m_log.write(bytes) == bytes.size() && m_log.flush())
        return true;
    // The message is built before close(), which resets errorString().
    m_error = QStringLiteral("Cannot write the log file %1: %2")
                  .arg(m_log.fileName(), m_log.errorString());
    m_log.close();
    return false;
}
