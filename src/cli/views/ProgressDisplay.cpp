/*
 * Draws a transfer's progress and passes other text around it to one stream. update() either
 * redraws an open line on a terminal or prints a line per tenth, while print() first closes that
 * open line through finish(). Both send their output through write(), which records whether the
 * stream stands at a line start, so the next text knows if a newline is due.
 */
#include "views/ProgressDisplay.h"

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

bool isTerminal(std::FILE* stream) {
#ifdef Q_OS_WIN
    return _isatty(_fileno(stream)) != 0;
#else
    return ::isatty(fileno(stream)) != 0;
#endif
}

ProgressDisplay::ProgressDisplay(std::FILE* out)
    : m_out(out)
    , m_terminal(isTerminal(out)) {}

void ProgressDisplay::print(const QString& text) {
    finish();
    // Ticks of one character share a line; a longer text after them starts a line of its own.
    const bool opensLine = text.startsWith(QLatin1Char('\n')) || text.startsWith(QLatin1Char('\r'));
    // With ticks "C", "C" and then "Done", the ticks stay side by side and "Done" moves to the
    // next line; a text that brings its own leading line break gets no second one.
    if (m_afterTick && text.size() > 1 && !opensLine)
        write(QStringLiteral("\n"));
    m_afterTick = text.size() == 1 && !opensLine;
    write(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void ProgressDisplay::update(qint64 done, qint64 total) {
    if (!m_clock.isValid())
        m_clock.start();
    m_lastUpdateMs = m_clock.elapsed();
    // Text printed without a final newline would otherwise be erased by the redraw or run into the
    // plain line.
    if (!m_lineOpen && !m_atLineStart)
        write(QStringLiteral("\n"));
    if (m_terminal) {
        write(QStringLiteral("\r\033[K") + describe(done, total, elapsedSeconds()));
        m_lineOpen = true;
        return;
    }
    // Integer division: 299 of 1000 bytes gives tenth 2, already shown at 200, so nothing is
    // printed until 300. An empty image counts as complete.
    const int tenth = total > 0 ? int(done * 10 / total) : 10;
    if (tenth != m_lastTenth) {
        m_lastTenth = tenth;
        write(describe(done, total, elapsedSeconds()) + QLatin1Char('\n'));
    }
}

void ProgressDisplay::finish() {
    if (m_lineOpen)
        write(QStringLiteral("\n"));
    m_lineOpen = false;
}

double ProgressDisplay::elapsedSeconds() const {
    return double(m_lastUpdateMs) / 1000;
}

QString ProgressDisplay::describe(qint64 done, qint64 total, double seconds) {
    // The first update starts the clock, so its time can be zero; the rate then stays 0, which
    // also keeps the time-left division below from dividing by zero.
    const double rate = seconds > 0 ? double(done) / seconds : 0;
    const int percent = total > 0 ? int(done * 100 / total) : 100;
    QString line = QStringLiteral("%1%  %2/%3 bytes").arg(percent, 3).arg(done).arg(total);
    if (rate > 0) {
        // Bits, as the summary after the transfer counts them.
        line += QStringLiteral("  %1 kbit/s  %2 s left")
                    .arg(rate * 8 / 1000, 0, 'f', 1)
                    .arg(double(total - done) / rate, 0, 'f', 1);
    }
    return line;
}

void ProgressDisplay::write(const QString& text) {
    if (!text.isEmpty())
        m_atLineStart = text.endsWith(QLatin1Char('\n'));
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_out);
    std::fflush(m_out);
}
