/*
 * Turns the signals of one Station into lines of text. Notices about ports (waiting, flashing,
 * busy, removed) go to standard error, while results and the summary go to the given stream, so
 * the two can be redirected apart. m_busy links the handlers: a port enters it at its first busy
 * notice and leaves it with a result or when it vanishes. interrupt() ends the session by stopping
 * the station, printing the summary and emitting finished, once only.
 */
#include "runs/StationSession.h"

#include "board/BoardReport.h"
#include "options/RecordOptions.h"
#include "values/Failure.h"
#include "values/PrintableName.h"

StationSession::StationSession(FlashSettings settings, RunRecords& records, std::FILE* out,
                               QObject* parent)
    : QObject(parent)
    , m_records(records)
    , m_out(out)
    , m_station(std::move(settings), records) {
    connect(&m_station, &Station::boardStarted, this, &StationSession::printStarted);
    connect(&m_station, &Station::portBusy, this, &StationSession::printBusy);
    connect(&m_station, &Station::portVanished, this, [this](const QString& port) {
        // Forgotten here so that a port plugged in again and still held is announced afresh.
        m_busy.remove(port);
        write(stderr, QStringLiteral("%1: removed\n").arg(printableName(port)));
    });
    connect(&m_station, &Station::boardFinished, this, &StationSession::printResult);
}

QString StationSession::start(const QString& glob) {
    try {
        // A refused glob arrives as a Failure exception; it becomes the returned text, and the
        // waiting line is not printed.
        m_station.start(glob);
    } catch (const Failure& refused) {
        return refused.text();
    }
    write(stderr, QStringLiteral("Waiting for boards on %1; Ctrl-C ends.\n").arg(glob));
    return {};
}

void StationSession::interrupt(int exitStatus) {
    if (m_interrupted)
        return;
    m_interrupted = true;
    m_station.stop();
    printSummary();
    // A lost record outweighs the interrupt that ends every station.
    emit finished(RecordOptions::finish(m_records, exitStatus));
}

void StationSession::printStarted(const BoardRun& board) {
    // A busy port starts again at each try; without this check every try would print a flashing
    // line.
    if (!m_busy.contains(board.port()))
        write(stderr, QStringLiteral("%1: flashing\n").arg(board.port()));
}

void StationSession::printBusy(const QString& port, const QString& message) {
    if (m_busy.contains(port))
        return;
    m_busy.insert(port);
    // Both texts go into one arg() call, so a percent sign followed by a digit in the port name is
    // not taken for a placeholder.
    write(stderr, QStringLiteral("%1: busy, trying again until it is free: %2\n")
                      .arg(printableName(port), message.trimmed()));
}

void StationSession::printResult(const BoardReport& report) {
    m_busy.remove(report.port);
    QString line = QStringLiteral("%1: %2 in %3 s")
                       .arg(printableName(report.port), report.outcomeName())
                       .arg(report.seconds(), 0, 'f', 2);
    const auto rate = report.kbitPerSecond();
    if (report.outcome == BoardReport::Outcome::Success && rate)
        line += QStringLiteral(", %1 kbit/s").arg(*rate, 0, 'f', 1);
    if (!report.mac().isEmpty())
        line += QStringLiteral(", MAC %1").arg(report.mac());
    // The error text is added for these two outcomes only; the others end with the figures.
    if (report.outcome == BoardReport::Outcome::Failed ||
        report.outcome == BoardReport::Outcome::NotBooted)
        line += QStringLiteral(": ") + report.error;
    write(m_out, line + QLatin1Char('\n'));
}

void StationSession::printSummary() {
    const StationTally& tally = m_station.tally();
    QString summary = QStringLiteral("Station: %1 boards flashed, %2 failed")
                          .arg(tally.flashed())
                          .arg(tally.failed());
    if (tally.skipped() > 0)
        summary += QStringLiteral(", %1 skipped").arg(tally.skipped());
    if (tally.interrupted() > 0)
        summary += QStringLiteral(", %1 interrupted").arg(tally.interrupted());
    const double seconds = m_station.seconds();
    // Without an hourly rate the plain duration is shown instead. With one, 5400 seconds read as
    // 90.0 min.
    if (const auto perHour = tally.boardsPerHour(seconds))
        summary += QStringLiteral(", %1 boards per hour over %2 min.\n")
                       .arg(*perHour, 0, 'f', 1)
                       .arg(seconds / 60, 0, 'f', 1);
    else
        summary += QStringLiteral(" in %1 s.\n").arg(seconds, 0, 'f', 1);
    write(m_out, summary);
}

void StationSession::write(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}
