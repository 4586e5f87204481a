/*
 * Drives one download or chip job through the worker, with the phases Opening, Downloading,
 * Resetting and Done. start() only asks for the port; the worker's Open state then launches the
 * work, its result sets the exit code, and a reset pulse may follow before end() reports. An
 * interrupt or a failed opening goes straight to end(). Progress and results go to standard
 * output, errors of the opening and the reset to standard error.
 */
#include "FlashSession.h"

#include <QFileInfo>

namespace {
// One setting feeds two limits: with the default of 60 s, the sync and the reset may each take 60
// s.
WorkerOptions workerOptions(const FlashSession::Settings& settings) {
    WorkerOptions options;
    options.limits.syncTimeout = settings.syncTimeout;
    options.limits.resetTimeout = settings.syncTimeout;
    options.limits.eraseTimeout = settings.eraseTimeout;
    // A script's limit is real seconds, not "until the wall clock's second changes".
    options.limits.wholeSeconds = false;
    options.resetAfterDownload = settings.reset;
    return options;
}

// Trimming first and adding one newline gives a single line end whether or not the message brings
// its own.
void printError(const QString& text) {
    std::fputs(qPrintable(text.trimmed() + QLatin1Char('\n')), stderr);
}
} // namespace

// The worker is built from m_settings, not from the parameter, which has been moved from by then.
// This relies on m_settings being declared before m_worker.
FlashSession::FlashSession(Settings settings, QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_worker(std::make_unique<MyThread_Serial>(workerOptions(m_settings))) {
    connect(m_worker.get(), &MyThread_Serial::stateChanged, this, &FlashSession::onState);
    connect(m_worker.get(), &MyThread_Serial::texEdir, this, &FlashSession::onMessage);
    connect(m_worker.get(), &MyThread_Serial::transferProgress, this,
            [this](qint64 done, qint64 total) {
                m_imageSize = total;
                m_progress.update(done, total);
            });
    connect(m_worker.get(), &MyThread_Serial::downloadFinished, this,
            &FlashSession::onDownloadFinished);
    connect(m_worker.get(), &MyThread_Serial::resetPulseFinished, this,
            &FlashSession::onResetFinished);
    // The console is not shown here; its batches are only acknowledged.
    connect(m_worker.get(), &MyThread_Serial::consoleText, this,
            [this] { m_worker->consoleTextShown(); });
}

FlashSession::~FlashSession() {
    m_worker->stop();
}

void FlashSession::start() {
    m_worker->requestOpen(m_settings.port, m_settings.consoleBaud, m_settings.upgradeBaud,
                          m_settings.gain);
}

void FlashSession::interrupt(int exitStatus) {
    m_progress.print(QStringLiteral("Interrupted: cancelling the transfer.\n"));
    m_interrupted = true;
    end(exitStatus);
}

// Only the opening is decided here. Later states are ignored, because from then on the result
// comes through downloadFinished and resetPulseFinished.
void FlashSession::onState(Worker::State state) {
    if (m_phase != Phase::Opening)
        return;
    if (state == Worker::State::Open) {
        m_phase = Phase::Downloading;
        if (m_settings.job)
            m_worker->requestJob(m_settings.port, m_settings.job);
        else
            m_worker->requestDownload(m_settings.image, m_settings.port, m_settings.download);
    } else if (state == Worker::State::Failed) {
        end(1);
    }
}

void FlashSession::onMessage(const QString& text) {
    // Once interrupted, the worker only reports the teardown asked of it.
    if (m_interrupted)
        return;
    if (m_phase == Phase::Opening)
        printError(text);
    else
        m_progress.print(text);
}

void FlashSession::onDownloadFinished(Worker::Outcome outcome) {
    m_progress.finish();
    const bool success = outcome == Worker::Outcome::Success;
    if (success && !m_settings.job) {
        const double seconds = m_progress.elapsedSeconds();
        // 1,000,000 bytes in 8 s give 8,000,000 bits / 8 / 1000 = 1000.0 kbit/s. A time of zero
        // prints 0.0 instead of dividing by it. The size is the total from the last progress
        // signal.
        std::printf("Wrote %lld bytes in %.2f s (%.1f kbit/s)\n", m_imageSize, seconds,
                    seconds > 0 ? double(m_imageSize) * 8 / seconds / 1000 : 0.0);
    }
    m_exitCode = success ? 0 : 1;
    // Outcome::Error is the one result with no pulse to wait for. Any other failure still waits
    // for it when a reset is wanted, and exits with 1 afterwards.
    const bool pulseFollows = m_settings.reset && outcome != Worker::Outcome::Error;
    if (!pulseFollows) {
        end(m_exitCode);
        return;
    }
    m_phase = Phase::Resetting;
}

// A failed reset is reported but leaves the exit code as the download set it, so a written image
// still exits with 0.
void FlashSession::onResetFinished(const QString& error) {
    if (m_phase != Phase::Resetting)
        return;
    if (error.isEmpty())
        m_progress.print(QStringLiteral("The chip was reset.\n"));
    else
        printError(QStringLiteral("Could not reset the chip: ") + error);
    end(m_exitCode);
}

void FlashSession::end(int exitCode) {
    if (m_phase == Phase::Done)
        return;
    // Done is set before the worker is stopped, so that onState() drops state changes that arrive
    // during the stop.
    m_phase = Phase::Done;
    m_worker->stop();
    m_progress.finish();
    emit finished(exitCode);
}
