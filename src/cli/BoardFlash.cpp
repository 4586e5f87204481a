/*
 * Takes one board from opening its port to a finished report, driven by the signals of its worker.
 * start() asks for the port; onState() answers the open port with the job or the download;
 * onDownloadFinished() then ends the run or waits for the reset pulse. m_phase decides which
 * signals still count, so a late or repeated one is dropped. Failures, interruption and success
 * all meet in end(), which takes effect once, and m_report is filled along the way.
 */
#include "BoardFlash.h"

#include <QRegularExpression>

namespace {
WorkerOptions workerOptions(const FlashSettings& settings) {
    WorkerOptions options;
    options.limits.syncTimeout = settings.syncTimeout;
    options.limits.resetTimeout = settings.syncTimeout;
    options.limits.eraseTimeout = settings.eraseTimeout;
    // A script's limit is real seconds, not "until the wall clock's second changes".
    options.limits.wholeSeconds = false;
    options.resetAfterDownload = settings.reset;
    return options;
}

// The address in the bootloader's reply ("MAC:28-6D-CD-01-02-03"), or the reply itself.
QString macAddress(const QString& replyLine) {
    // Five pairs followed by a separator, then a sixth without one. "MAC:28-6d-cd-01-02-03" gives
    // "28-6D-CD-01-02-03"; a reply without such a run comes back trimmed.
    static const QRegularExpression address(
        QStringLiteral("([0-9A-Fa-f]{2}[-:]){5}[0-9A-Fa-f]{2}"));
    const QRegularExpressionMatch match = address.match(replyLine);
    return match.hasMatch() ? match.captured().toUpper() : replyLine.trimmed();
}
} // namespace

// m_settings is declared ahead of m_worker, so it already holds the settings when workerOptions()
// reads them. The parameter itself has been moved from by then, and swapping the two members would
// hand the worker unset options.
BoardFlash::BoardFlash(QString port, FlashSettings settings, QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_worker(std::make_unique<MyThread_Serial>(workerOptions(m_settings))) {
    m_report.port = std::move(port);
    // Names the worker's diagnostic lines when several boards run.
    m_worker->setObjectName(m_report.port);
    connect(m_worker.get(), &MyThread_Serial::stateChanged, this, &BoardFlash::onState);
    connect(m_worker.get(), &MyThread_Serial::texEdir, this, &BoardFlash::onMessage);
    connect(m_worker.get(), &MyThread_Serial::transferProgress, this, &BoardFlash::onProgress);
    connect(m_worker.get(), &MyThread_Serial::downloadFinished, this,
            &BoardFlash::onDownloadFinished);
    connect(m_worker.get(), &MyThread_Serial::resetPulseFinished, this,
            &BoardFlash::onResetFinished);
    connect(m_worker.get(), &MyThread_Serial::macRead, this, &BoardFlash::onMacRead);
    // The console is not shown here; its batches are only acknowledged, unless whoever takes
    // the console over does that.
    if (!m_settings.keepConsole)
        connect(m_worker.get(), &MyThread_Serial::consoleText, this,
                [this] { m_worker->consoleTextShown(); });
}

BoardFlash::~BoardFlash() {
    m_worker->stop();
}

void BoardFlash::start() {
    m_report.start = QDateTime::currentDateTimeUtc();
    m_worker->requestOpen(m_report.port, m_settings.consoleBaud, m_settings.upgradeBaud,
                          m_settings.gain);
}

// The reason is stored before end() stops the worker: onState() fills in an error only where there
// is none, so a failure reported during the teardown cannot replace it.
void BoardFlash::interrupt() {
    m_report.error = QStringLiteral("interrupted");
    end(BoardReport::Outcome::Interrupted);
}

void BoardFlash::onState(Worker::State state, const QString& reason) {
    // Comes before the phase check, so a failure during the download or the reset leaves its
    // reason too. The first reason stays.
    if (state == Worker::State::Failed && m_report.error.isEmpty())
        m_report.error = reason;
    if (m_phase != Phase::Opening)
        return;
    if (state == Worker::State::Open) {
        // The phase changes before the request, because onDownloadFinished() ignores a result in
        // any phase but Downloading.
        setPhase(Phase::Downloading);
        if (m_settings.job)
            m_worker->requestJob(m_report.port, m_settings.job);
        else
            m_worker->requestDownload(m_settings.image, m_report.port, m_settings.download);
    } else if (state == Worker::State::Failed) {
        end(BoardReport::Outcome::Failed);
    }
}

void BoardFlash::onMessage(const QString& text) {
    // Once ended, the worker only reports the teardown asked of it.
    if (m_phase == Phase::Done)
        return;
    // The last line with text is kept as the error for a download that fails without a reason of
    // its own. "Erase failed\n\n" leaves "Erase failed", since blank pieces are skipped.
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            m_lastMessageLine = line.trimmed();
    }
    emit message(text);
}

void BoardFlash::onProgress(qint64 done, qint64 total) {
    // The clock starts with the first progress signal, so opening the port and whatever precedes
    // that signal are not counted. Each later signal overwrites the time: 2500 ms becomes 2.5
    // seconds.
    if (!m_transferClock.isValid())
        m_transferClock.start();
    m_report.transferSeconds = double(m_transferClock.elapsed()) / 1000;
    m_report.bytesSent = done;
    emit progress(done, total);
}

void BoardFlash::onDownloadFinished(Worker::Outcome outcome) {
    if (m_phase != Phase::Downloading)
        return;
    const bool success = outcome == Worker::Outcome::Success;
    if (!success && m_report.error.isEmpty())
        m_report.error = m_lastMessageLine;
    // Kept in a member because the outcome must outlast the wait for the reset pulse, where
    // onResetFinished() picks it up.
    m_transferOutcome = success ? BoardReport::Outcome::Success : BoardReport::Outcome::Failed;
    emit transferEnded(success);
    // A failed download waits for the pulse as a successful one does; after Outcome::Error the run
    // ends at once.
    if (m_settings.reset && outcome != Worker::Outcome::Error)
        setPhase(Phase::Resetting);
    else
        end(m_transferOutcome);
}

// A reset error is passed on to listeners but leaves the outcome as the download set it.
void BoardFlash::onResetFinished(const QString& error) {
    if (m_phase != Phase::Resetting)
        return;
    emit resetEnded(error);
    end(m_transferOutcome);
}

void BoardFlash::onMacRead(const QString& replyLine) {
    m_report.mac = macAddress(replyLine);
}

void BoardFlash::setPhase(Phase phase) {
    m_phase = phase;
    emit phaseChanged(phase);
}

void BoardFlash::end(BoardReport::Outcome outcome) {
    if (m_phase == Phase::Done)
        return;
    m_report.outcome = outcome;
    // A Failed state may have left a reason earlier in the run; a successful report carries none.
    if (outcome == BoardReport::Outcome::Success)
        m_report.error.clear();
    // The worker keeps running only when the console is wanted and the flash succeeded; the
    // destructor stops it then.
    if (!m_settings.keepConsole || outcome != BoardReport::Outcome::Success)
        m_worker->stop();
    m_report.end = QDateTime::currentDateTimeUtc();
    setPhase(Phase::Done);
    emit finished();
}
