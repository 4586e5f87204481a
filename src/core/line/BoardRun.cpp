/*
 * Takes one board from opening its port to a filled-in report by driving a SerialWorker and
 * turning its signals into phases. After start, onState marks the beginning of the download,
 * onProcedureFinished stores the facts and either ends the run or waits for the reset pulse, and
 * onResetFinished ends it. The ways to finish, interrupt included, meet in end, which settles the
 * outcome, closes the trace and emits finished once; the Done phase turns later calls to it away.
 */
#include "BoardRun.h"

#include "Diagnostics.h"
#include "PrintableName.h"

namespace {
WorkerOptions workerOptions(const FlashSettings& settings, const BoardTrace* trace) {
    WorkerOptions options;
    // Without a trace the worker keeps its default line factory.
    if (trace)
        options.lineFactory = trace->wrap(options.lineFactory);
    // One setting bounds the sync, reset and ready waits; only erasing has its own.
    options.limits.syncTimeout = settings.syncTimeout;
    options.limits.resetTimeout = settings.syncTimeout;
    options.limits.readyTimeout = settings.syncTimeout;
    options.limits.eraseTimeout = settings.eraseTimeout;
    // A script's limit is real seconds, not "until the wall clock's second changes".
    options.limits.wholeSeconds = false;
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

// A job given in the settings takes precedence, and the image and download settings are then not
// read here.
std::shared_ptr<Procedure> procedureOf(const FlashSettings& settings) {
    if (settings.job)
        return settings.job();
    return chooseDownload(
        {settings.image, settings.upgradeSpeed, settings.gain, settings.download});
}
} // namespace

// The trace has to exist before the worker, whose options wrap the line factory with it. `port` is
// moved into the report only in the body, after openTrace has read it.
BoardRun::BoardRun(QString port, FlashSettings settings, QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_trace(openTrace(m_settings.trace, port))
    , m_worker(std::make_unique<SerialWorker>(workerOptions(m_settings, m_trace.get()))) {
    m_report.port = std::move(port);
    // Names the worker's diagnostic lines when several boards run.
    m_worker->setObjectName(printableName(m_report.port));
    // Signals emitted on the worker's thread are queued to this object's thread by these default
    // connections, so the slots change the phase and the report without a lock.
    connect(m_worker.get(), &SerialWorker::stateChanged, this, &BoardRun::onState);
    connect(m_worker.get(), &SerialWorker::message, this, &BoardRun::onMessage);
    connect(m_worker.get(), &SerialWorker::transferProgress, this, &BoardRun::progress);
    connect(m_worker.get(), &SerialWorker::procedureFinished, this, &BoardRun::onProcedureFinished);
    connect(m_worker.get(), &SerialWorker::resetPulseFinished, this, &BoardRun::onResetFinished);
    // Straight from the worker's thread, so each step sits among the bytes it caused.
    if (m_trace)
        connect(
            m_worker.get(), &SerialWorker::message, this,
            [trace = m_trace.get()](const QString& text) { trace->note(text); },
            Qt::DirectConnection);
}

BoardRun::~BoardRun() {
    m_worker->stop();
}

void BoardRun::start() {
    m_report.start = QDateTime::currentDateTimeUtc();
    m_worker->requestRun(m_report.port, procedureOf(m_settings),
                         {m_settings.consoleBaud, m_settings.reset});
}

void BoardRun::interrupt() {
    m_report.error = QStringLiteral("interrupted");
    end(BoardReport::Outcome::Interrupted);
}

// Only the first Downloading state counts; once the phase has left Opening, a repeated one changes
// nothing.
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
    m_report.error = facts.error;
    const bool success = facts.succeeded();
    m_transferOutcome = success ? BoardReport::Outcome::Success : BoardReport::Outcome::Failed;
    // Still Opening means no download was seen to begin, so the run ends with neither
    // transferEnded nor a reset.
    if (m_phase == Phase::Opening) {
        end(m_transferOutcome);
        return;
    }
    emit transferEnded(success);
    // A transfer that did not succeed is still followed by the reset, unless its outcome is Error.
    // The transfer's result waits in m_transferOutcome meanwhile.
    if (m_settings.reset && facts.outcome != Outcome::Error)
        setPhase(Phase::Resetting);
    else
        end(m_transferOutcome);
}

// A reset error is passed on by the signal but does not change the outcome: a successful transfer
// with a failed reset still ends as Success.
void BoardRun::onResetFinished(const QString& error) {
    if (m_phase != Phase::Resetting)
        return;
    emit resetEnded(error);
    end(m_transferOutcome);
}

void BoardRun::setPhase(Phase phase) {
    m_phase = phase;
    emit phaseChanged(phase);
}

void BoardRun::end(BoardReport::Outcome outcome) {
    if (m_phase == Phase::Done)
        return;
    m_report.outcome = outcome;
    if (outcome == BoardReport::Outcome::Success)
        m_report.error.clear();
    // The worker keeps running only after a success with keepConsole set; it is then stopped by
    // the destructor.
    if (!m_settings.keepConsole || outcome != BoardReport::Outcome::Success)
        m_worker->stop();
    m_report.end = QDateTime::currentDateTimeUtc();
    if (m_trace)
        m_trace->finish(outcome == BoardReport::Outcome::Success);
    // Done is set before finished is emitted, so a slot that calls interrupt from there does not
    // end the run twice.
    setPhase(Phase::Done);
    emit finished();
}
