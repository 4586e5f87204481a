/*
 * Takes one board from opening its port through transfer, reset pulse and boot wait to a finished
 * report. The worker's signals drive it: the handlers check the phase first, so a signal that
 * arrives too late for its phase changes nothing, and all ways out meet in end(), which acts once.
 * The chip's facts come by two paths: the usual signal, and a direct call on the worker's thread
 * into a copy under a mutex, which an interruption reads because it can't wait for the event loop.
 */
#include "production/BoardRun.h"

#include "Diagnostics.h"
#include "production/SerialAdapters.h"
#include "values/PortName.h"
#include "values/PrintableName.h"

namespace {
WorkerOptions workerOptions(const FlashSettings& settings, const BoardTrace* trace) {
    WorkerOptions options;
    if (trace)
        options.lineFactory = trace->wrap(options.lineFactory);
    // One setting bounds three separate waits: with the default of 60 s, the sync, reset and ready
    // limits are 60 s each, not 60 s together.
    options.limits.syncTimeout = settings.syncTimeout;
    options.limits.resetTimeout = settings.syncTimeout;
    options.limits.readyTimeout = settings.syncTimeout;
    options.limits.eraseTimeout = settings.eraseTimeout;
    // A script's limit is real seconds, not "until the wall clock's second changes".
    options.limits.wholeSeconds = false;
    options.borrow = settings.borrowFromConsole;
    return options;
}

// The flasher checks the trace's place before any board starts; one that fails even so
// leaves the board untraced rather than unflashed.
std::unique_ptr<BoardTrace> openTrace(const TraceSettings& settings, const QString& port) {
    if (!settings.wanted())
        return nullptr;
    try {
        return std::make_unique<BoardTrace>(settings, port, QDateTime::currentDateTimeUtc());
    } catch (const Failure& failure) {
        diagnostic(failure.text());
        return nullptr;
    }
}

// A job wins over the image. The settings hold a maker rather than a procedure, so it is called
// anew at each board's start.
std::shared_ptr<Procedure> procedureOf(const FlashSettings& settings) {
    if (settings.job)
        return settings.job();
    return chooseDownload({settings.image, settings.upgradeSpeed, settings.gain, settings.download,
                           settings.imageContent});
}

} // namespace

// The initialisers read m_settings because the parameter has been moved from by then. They run in
// the order the header declares the members, so the trace exists before the worker's options wrap
// its lines.
BoardRun::BoardRun(QString port, FlashSettings settings, QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_trace(openTrace(m_settings.trace, PortName::shownName(port)))
    , m_worker(std::make_unique<SerialWorker>(workerOptions(m_settings, m_trace.get())))
    , m_bootWatch(m_settings.expectBoot) {
    // A password in a port URL opens nothing (RFC 2217 has no log-in): it is not kept.
    m_report.port = PortName::shownName(port);
    m_report.labels = m_settings.labels;
    // Names the worker's diagnostic lines when several boards run.
    m_worker->setObjectName(printableName(m_report.port));
    connect(m_worker.get(), &SerialWorker::stateChanged, this, &BoardRun::onState);
    connect(m_worker.get(), &SerialWorker::message, this, &BoardRun::onMessage);
    connect(m_worker.get(), &SerialWorker::transferProgress, this, &BoardRun::progress);
    connect(m_worker.get(), &SerialWorker::procedureFinished, this, &BoardRun::onProcedureFinished);
    // The second connection to this signal. The direct one stores the facts before the worker's
    // thread goes on; the one above needs this thread's event loop, which an interruption doesn't
    // wait for.
    connect(
        m_worker.get(), &SerialWorker::procedureFinished, this,
        [this](const ChipFacts& facts) { keepLatestFacts(facts); }, Qt::DirectConnection);
    connect(m_worker.get(), &SerialWorker::resetPulseFinished, this, &BoardRun::onResetFinished);
    // Straight from the worker's thread, so each step sits among the bytes it caused.
    if (m_trace)
        connect(
            m_worker.get(), &SerialWorker::message, this,
            [trace = m_trace.get()](const QString& text) { trace->note(text); },
            Qt::DirectConnection);
    if (!m_settings.expectBoot.isEmpty())
        m_worker->showConsoleIn(this, &BoardRun::onConsoleRead);
    m_bootTimer.setSingleShot(true);
    connect(&m_bootTimer, &QTimer::timeout, this, &BoardRun::onBootTimeout);
}

BoardRun::~BoardRun() {
    // The mutex and the latest facts are declared after the worker and so are destroyed before it.
    // Without this stop, the worker's thread could still call keepLatestFacts() on members that
    // are gone.
    m_worker->stop();
}

void BoardRun::start() {
    m_report.start = QDateTime::currentDateTimeUtc();
    m_report.attemptKey = BoardRecord::newAttemptKey();
    m_report.adapter = SerialAdapters::of(m_report.port).identity;
    // The worker gets the reset setting with the request, and onProcedureFinished() tests the same
    // setting before it waits for the pulse. Should the two differ, the board would wait for a
    // pulse that nobody sends.
    m_worker->requestRun(m_report.port, procedureOf(m_settings),
                         {m_settings.consoleBaud, m_settings.reset});
}

void BoardRun::interrupt() {
    if (m_phase == Phase::Done)
        return;
    // Stopped and joined first, so that the procedure has handed over what it learned.
    m_worker->stop();
    // In these phases onProcedureFinished() has not run yet, so the report has no facts; in later
    // phases it has them already. Opening counts too, since the change to Downloading may still be
    // queued.
    if (m_phase == Phase::Opening || m_phase == Phase::Downloading) {
        std::lock_guard lock(m_latestFactsMutex);
        if (m_latestFacts)
            m_report.facts = *m_latestFacts;
    }
    m_report.error = QStringLiteral("interrupted");
    m_report.cause = FailureCause::Interrupted;
    end(BoardReport::Outcome::Interrupted);
}

void BoardRun::keepLatestFacts(const ChipFacts& facts) {
    std::lock_guard lock(m_latestFactsMutex);
    m_latestFacts = facts;
}

// Moves on from Opening only. A port that never reaches Downloading is ended by
// onProcedureFinished(), which finds the phase still Opening.
void BoardRun::onState(Worker::State state, const QString&) {
    if (m_phase == Phase::Opening && state == Worker::State::Downloading)
        setPhase(Phase::Downloading);
}

void BoardRun::onMessage(const QString& text) {
    // Once ended, the worker only reports the teardown asked of it.
    if (m_phase != Phase::Done)
        emit message(text);
}

void BoardRun::onProcedureFinished(const ChipFacts& facts) {
    if (m_phase == Phase::Done)
        return;
    m_report.facts = facts;
    m_report.error = facts.outcome.text();
    m_report.cause = facts.outcome.cause();
    const bool success = facts.succeeded();
    // Kept until the reset is over, since a failed transfer may still be followed by a pulse.
    // Skipped is not Success, so such a board doesn't wait for its boot text.
    m_transferOutcome = !success               ? BoardReport::Outcome::Failed
                        : facts.alreadyFlashed ? BoardReport::Outcome::Skipped
                                               : BoardReport::Outcome::Success;
    if (m_phase == Phase::Opening) {
        end(m_transferOutcome);
        return;
    }
    // The boot limit counts from here, so the time the reset pulse takes is part of it.
    m_sinceImage.start();
    emit transferEnded(success);
    if (m_settings.reset && facts.outcome.chipAnswered())
        setPhase(Phase::Resetting);
    else
        afterRestart();
}

// A failed pulse is only announced: it changes neither the report's error nor the outcome. Where a
// boot text is expected, its absence is what fails the board.
void BoardRun::onResetFinished(const QString& error) {
    if (m_phase != Phase::Resetting)
        return;
    emit resetEnded(error);
    afterRestart();
}

// Text that comes during the reset counts too: a chip may restart on its own first.
void BoardRun::onConsoleRead(const QByteArray& bytes) {
    if (m_phase != Phase::Resetting && m_phase != Phase::Booting)
        return;
    // take() stands first so that bytes are kept during the reset as well; with the operands
    // swapped they would be lost. A match during the reset waits in the watch until
    // onResetFinished() calls afterRestart().
    if (m_bootWatch.take(bytes) && m_phase == Phase::Booting)
        afterRestart();
}

void BoardRun::afterRestart() {
    if (m_settings.expectBoot.isEmpty() || m_transferOutcome != BoardReport::Outcome::Success) {
        end(m_transferOutcome);
    } else if (m_bootWatch.seen()) {
        emit booted(m_settings.expectBoot, double(m_sinceImage.elapsed()) / 1000);
        end(BoardReport::Outcome::Success);
    } else if (m_phase != Phase::Booting) {
        setPhase(Phase::Booting);
        // With a limit of 10 s and a pulse that ended 1.5 s after the image, 8500 ms are left. If
        // the pulse took longer than the limit, the 0 lets the timer fire on the next turn of the
        // event loop.
        const qint64 left =
            std::chrono::milliseconds(m_settings.bootTimeout).count() - m_sinceImage.elapsed();
        m_bootTimer.start(std::chrono::milliseconds(std::max<qint64>(0, left)));
    }
}

void BoardRun::onBootTimeout() {
    if (m_phase != Phase::Booting)
        return;
    const QString shown = m_bootWatch.lastLines();
    m_report.error = QStringLiteral("\"%1\" not seen within %2 s after the image; ")
                         .arg(m_settings.expectBoot)
                         .arg(m_settings.bootTimeout.count()) +
                     (shown.isEmpty() ? QStringLiteral("the console showed nothing")
                                      : QStringLiteral("last console lines: ") + shown);
    m_report.cause = FailureCause::NotBooted;
    end(BoardReport::Outcome::NotBooted);
}

void BoardRun::setPhase(Phase phase) {
    m_phase = phase;
    emit phaseChanged(phase);
}

// The order matters: the worker stops before the trace is finished, so the teardown's bytes are
// still recorded, and the report is complete before Done and finished() are announced, because
// listeners copy it then.
void BoardRun::end(BoardReport::Outcome outcome) {
    if (m_phase == Phase::Done)
        return;
    m_bootTimer.stop();
    m_report.outcome = outcome;
    if (outcome == BoardReport::Outcome::Success) {
        m_report.error.clear();
        m_report.cause.reset();
    }
    // Only a Success can leave the worker running for its console; a skipped, failed or
    // interrupted board gives up its port here.
    if (!m_settings.keepConsole || outcome != BoardReport::Outcome::Success)
        m_worker->stop();
    m_report.end = QDateTime::currentDateTimeUtc();
    if (m_trace)
        m_report.lostTrace = m_trace->finish(outcome == BoardReport::Outcome::Success);
    setPhase(Phase::Done);
    emit finished();
}
