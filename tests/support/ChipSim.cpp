/*
 * Runs the simulator as a child process and turns its standard output into a list of lines that a
 * test can wait on. Output passes through collectLines(), which cuts it into lines; start() takes
 * the first as the port name, and waitForEvent() searches the later ones from m_matched on. The
 * caller's own thread does the reading, inside blocking QProcess waits, so lines are gathered only
 * while one of these methods runs.
 */
#include "ChipSim.h"

#include <QDeadlineTimer>
#include <QDebug>

namespace {

constexpr int kStopMs = 3000;

} // namespace

ChipSim::ChipSim() {
    m_process.setProgram(QStringLiteral(CHIPSIM_PATH));
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

ChipSim::~ChipSim() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    // A polite request first; a child still running after 3 s is killed, so that m_process is not
    // destroyed with it alive.
    m_process.terminate();
    if (!m_process.waitForFinished(kStopMs)) {
        m_process.kill();
        m_process.waitForFinished(kStopMs);
    }
}

bool ChipSim::start(const QStringList& arguments, std::chrono::milliseconds timeout) {
    // The tests' chip keeps one known MAC unless a test gives its own.
    const bool macGiven = arguments.contains(QStringLiteral("--mac"));
    m_process.setArguments(macGiven ? arguments
                                    : arguments + QStringList{"--mac", "28-6D-CD-01-02-03"});
    m_process.start(QIODevice::ReadOnly);
    if (!m_process.waitForStarted(int(timeout.count())))
        return fail(QStringLiteral("cannot start %1: %2")
                        .arg(m_process.program(), m_process.errorString()));
    // Counted from here, after the launch had its own wait, so start() may take up to twice
    // `timeout`.
    const QDeadlineTimer deadline(timeout);
    // One read may bring only part of a line, hence the loop until a whole one is there.
    while (m_events.isEmpty() && m_process.state() == QProcess::Running &&
           m_process.waitForReadyRead(int(deadline.remainingTime())))
        collectLines();
    collectLines();
    if (m_events.isEmpty())
        return fail(QStringLiteral("%1 %2 printed no port name (%3)")
                        .arg(m_process.program(), arguments.join(QLatin1Char(' ')),
                             m_process.state() == QProcess::Running
                                 ? QStringLiteral("time-out")
                                 : QStringLiteral("exit code %1").arg(m_process.exitCode())));
    // Taken out of the list, so index 0, where m_matched begins, is the first real event.
    m_portName = m_events.takeFirst();
    return true;
}

bool ChipSim::fail(const QString& error) {
    m_error = error;
    qWarning().noquote() << error;
    return false;
}

void ChipSim::collectLines() {
    m_partial += m_process.readAllStandardOutput();
    qsizetype end;
    // An unfinished tail stays in m_partial for the next read: "ab\ncd" gives the event "ab" and
    // keeps "cd".
    while ((end = m_partial.indexOf('\n')) >= 0) {
        m_events.append(QString::fromUtf8(m_partial.left(end)));
        m_partial.remove(0, end + 1);
    }
}

qsizetype ChipSim::findEvent(const QString& prefix) const {
    for (qsizetype i = m_matched; i < m_events.size(); ++i) {
        if (m_events.at(i).startsWith(prefix))
            return i;
    }
    return -1;
}

bool ChipSim::waitForEvent(const QString& prefix, std::chrono::milliseconds timeout) {
    const QDeadlineTimer deadline(timeout);
    collectLines();
    qsizetype found;
    while ((found = findEvent(prefix)) < 0 && !deadline.hasExpired()) {
        // Still read what a finished process left behind before giving up.
        if (!m_process.waitForReadyRead(int(deadline.remainingTime())) &&
            m_process.state() != QProcess::Running) {
            collectLines();
            found = findEvent(prefix);
            break;
        }
        collectLines();
    }
    if (found < 0)
        return false;
    // Lines passed over are behind the match too: a match at index 4 sets 5, and events 0 to 3 are
    // not found by later waits.
    m_matched = found + 1;
    return true;
}

QStringList ChipSim::events() {
    collectLines();
    return m_events;
}

bool ChipSim::waitForExit(std::chrono::milliseconds timeout) {
    // The state is asked first because waitForFinished() returns false for a process that has
    // already ended.
    const bool finished = m_process.state() == QProcess::NotRunning ||
                          m_process.waitForFinished(int(timeout.count()));
    collectLines();
    return finished;
}
