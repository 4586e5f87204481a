// The worker's request queue and its RTS pulse, on a line that records what it is asked to do
// (a pty has no RTS).
#include "ThreadSignalSpy.h"
#include "worker/SerialWorker.h"

#include <QElapsedTimer>
#include <QTest>
#include <condition_variable>
#include <mutex>

using namespace std::chrono_literals;

namespace {
// Records what the worker does to the port, with the time; reads wait for their time-out or
// a wake, as a quiet port does.
class RecordingLine final : public SerialLine {
public:
    struct Event {
        QString what;
        qint64 atMs;
    };
    // The clock is kept by reference and must outlive the line. With rtsFails set, opening and
    // writing still work and only setRts throws.
    RecordingLine(const QElapsedTimer& clock, bool rtsFails)
        : m_clock(clock)
        , m_rtsFails(rtsFails) {}

    // Returns a copy made under the lock, because the worker's thread may append while the test
    // looks at the list.
    std::vector<Event> events() const {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    QStringList names() const {
        QStringList names;
        for (const Event& event : events())
            names << event.what;
        return names;
    }

    void setRts(bool high) override {
        // Throws before recording, so a failed RTS change leaves no event behind.
        if (m_rtsFails)
            throw Failure("RTS is not supported on this port");
        record(high ? "rts high" : "rts low");
    }
    QString portName() const override { return "fake"; }
    void setBaudRate(qint32) override {}
    void setReadTimeout(std::chrono::milliseconds timeout) override { m_timeout = timeout; }
    std::chrono::milliseconds readTimeout() const override { return m_timeout; }
    void open() override {
        m_open = true;
        record("open");
    }
    bool isOpen() const override { return m_open; }
    void close() override {
        // The exchange makes a close on a line that isn't open record nothing, so a "close" in the
        // list stands for a real change from open to closed.
        if (std::exchange(m_open, false))
            record("close");
    }
    QByteArray read(int) override {
        std::unique_lock lock(m_mutex);
        // The flag is tested under the lock, so a wake that came before this read began is not
        // lost: it ends the read at once. Clearing it afterwards makes one wake end one read, and
        // several wakes before a read count as one.
        m_woken.wait_for(lock, m_timeout, [this] { return m_wake; });
        m_wake = false;
        return {};
    }
    QByteArray readLine() override { return read(1); }
    void write(const QByteArray& data) override { record("write " + QString::fromLatin1(data)); }
    void flush() override {}
    void discardInput() override {}
    void requestLowLatency() override {}
    void setInterruptFlag(const std::atomic<bool>* flag) override { m_interrupt = flag; }
    void wake() override {
        std::lock_guard lock(m_mutex);
        m_wake = true;
        m_woken.notify_all();
    }
    void pause(std::chrono::milliseconds duration) override {
        std::unique_lock lock(m_mutex);
        // The predicate looks at the interrupt flag alone. A plain wake() rouses the wait, finds
        // the flag unset and lets it go on, so a request arriving during a pulse doesn't shorten
        // it. The pending wake is left for the next read.
        m_woken.wait_for(lock, duration, [this] { return m_interrupt && m_interrupt->load(); });
    }

private:
    void record(const QString& what) {
        // The time is taken while the lock is held, so times in the list never run backwards. The
        // mutex isn't recursive, so callers must not hold it.
        std::lock_guard lock(m_mutex);
        m_events.push_back({what, m_clock.elapsed()});
    }

    const QElapsedTimer& m_clock;
    const bool m_rtsFails;
    std::chrono::milliseconds m_timeout{300};
    bool m_open = false;
    const std::atomic<bool>* m_interrupt = nullptr;
    mutable std::mutex m_mutex;
    std::condition_variable m_woken;
    bool m_wake = false;
    std::vector<Event> m_events;
};

// Runs until the test lets it go, so that requests can queue up behind it.
class HeldProcedure final : public Procedure {
public:
    Outcome run(BootloaderLink& link) override {
        // Recorded before m_running is set, so once waitUntilRunning() returns true this write is
        // already in the line's list.
        link.line().write("procedure");
        std::unique_lock lock(m_mutex);
        m_running = true;
        m_changed.notify_all();
        // Waiting frees the mutex, which lets release() set the flag. There is no time-out here,
        // so the run ends only after release(); a release that came first is remembered and the
        // wait returns at once.
        m_changed.wait(lock, [this] { return m_released; });
        return {};
    }
    bool waitUntilRunning() {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 5s, [this] { return m_running; });
    }
    void release() {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_running = false;
    bool m_released = false;
};

// A worker whose every line is one recording line.
struct Fixture {
    // Relies on the order of the members: the line refers to the clock and the worker's factory
    // hands out the line. Destruction runs in reverse, so the worker goes first, while both still
    // exist.
    explicit Fixture(bool rtsFails = false)
        : line(std::make_shared<RecordingLine>(clock, rtsFails))
        , worker(options()) {
        clock.start();
    }
    WorkerOptions options() {
        WorkerOptions options;
        // Ignores the port name and returns the same line each time, so events from the console, a
        // procedure and any reopening land in one list in the order they happened.
        options.lineFactory = [this](const QString&) {
            return line;
        };
        return options;
    }
    bool openConsole() {
        ThreadSignalSpy states(&worker, &SerialWorker::stateChanged);
        worker.requestOpen("fake", 115200);
        // Any state change ends the wait, a failure included, so true means that the worker
        // answered, not that the port is open.
        return QTest::qWaitFor([&] { return !states.isEmpty(); }, 5000);
    }
    // The pulse's outcome: empty on success; nothing when none came.
    std::optional<QString> pulse() {
        ThreadSignalSpy pulses(&worker, &SerialWorker::resetPulseFinished);
        worker.requestResetPulse();
        if (!QTest::qWaitFor([&] { return !pulses.isEmpty(); }, 5000))
            return std::nullopt;
        return pulses.at(0).at(0).toString();
    }

    QElapsedTimer clock;
    std::shared_ptr<RecordingLine> line;
    SerialWorker worker;
};
} // namespace

class TestWorkerQueue : public QObject {
    Q_OBJECT
private slots:
    void pulseTiming();
    void failedPulseLeavesTheWorkerWorking_data();
    void failedPulseLeavesTheWorkerWorking();
    void requestsQueuedBehindAProcedureRunAfterIt();
};

void TestWorkerQueue::pulseTiming() {
    Fixture fixture;
    QVERIFY(fixture.openConsole());
    const qint64 requestedAt = fixture.clock.elapsed();
    // Compares with an optional holding an empty string, so both a missing answer (nullopt) and an
    // error text fail here.
    QCOMPARE(fixture.pulse(), std::optional<QString>(QString()));
    const qint64 doneAt = fixture.clock.elapsed();

    std::vector<RecordingLine::Event> rts;
    for (const auto& event : fixture.line->events()) {
        if (event.what.startsWith("rts"))
            rts.push_back(event);
    }
    QCOMPARE(rts.size(), size_t(2));
    QCOMPARE(rts[0].what, QString("rts high"));
    QCOMPARE(rts[1].what, QString("rts low"));
    // A console read is cut short by the request: the pulse starts well within a hiccup.
    QVERIFY2(rts[0].atMs - requestedAt < 100, qPrintable(QString::number(rts[0].atMs)));
    QVERIFY(rts[1].atMs - rts[0].atMs >= 150);
    // The worker must also hold back its answer after RTS drops. With RTS high at 20 ms, low may
    // come no earlier than 170 ms and the finished signal no earlier than 320 ms.
    QVERIFY(doneAt - rts[1].atMs >= 150);
}

void TestWorkerQueue::failedPulseLeavesTheWorkerWorking_data() {
    QTest::addColumn<bool>("portOpen");
    QTest::newRow("RTS unsupported") << true;
    QTest::newRow("no port open") << false;
}

void TestWorkerQueue::failedPulseLeavesTheWorkerWorking() {
    QFETCH(bool, portOpen);
    // The column serves twice: true opens the port on a line whose RTS throws; false leaves RTS
    // working but opens no port, so the error must come from the missing port.
    Fixture fixture(portOpen);
    if (portOpen)
        QVERIFY(fixture.openConsole());
    const auto error = fixture.pulse();
    QVERIFY(error.has_value());
    QVERIFY(!error->isEmpty());
    // The worker goes on taking requests.
    QVERIFY(fixture.openConsole());
    fixture.worker.requestWrite("after");
    QVERIFY(QTest::qWaitFor([&] { return fixture.line->names().contains("write after"); }, 5000));
}

void TestWorkerQueue::requestsQueuedBehindAProcedureRunAfterIt() {
    Fixture fixture;
    auto procedure = std::make_shared<HeldProcedure>();
    ThreadSignalSpy pulses(&fixture.worker, &SerialWorker::resetPulseFinished);
    // No console is opened first: the procedure opens its own line.
    fixture.worker.requestRun("fake", procedure, {115200, false});
    // Without this wait the requests below could be taken before the procedure had begun, and the
    // test would not show that they queue behind it.
    QVERIFY(procedure->waitUntilRunning());
    fixture.worker.requestWrite("typed");
    fixture.worker.requestResetPulse();
    procedure->release();
    // The pulse was requested last, so its end means the write queued before it has been handled
    // too and the list is complete.
    QVERIFY(QTest::qWaitFor([&] { return !pulses.isEmpty(); }, 5000));

    // The first open, write and close belong to the procedure. The second open comes with no
    // requestOpen from the test: the worker opens the console itself, and only then writes
    // "typed", which was kept while the procedure ran. No final close appears because the worker
    // is still alive.
    QCOMPARE(fixture.line->names(), (QStringList{"open", "write procedure", "close", "open",
                                                 "write typed", "rts high", "rts low"}));
}

QTEST_GUILESS_MAIN(TestWorkerQueue)
#include "tst_workerqueue.moc"
