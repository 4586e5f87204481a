// The reset thread's RTS pulse, on a line that records what it is asked to do.
#include "EscapeResetThread.h"

#include <QElapsedTimer>
#include <QTest>
#include <mutex>

using namespace std::chrono_literals;

namespace {
// Records RTS changes with their time; everything else a pty can do is not needed here.
class RecordingLine final : public SerialLine {
public:
    struct Change {
        bool high;
        qint64 atMs;
    };
    explicit RecordingLine(const QElapsedTimer& clock, bool failing = false)
        : m_clock(clock)
        , m_failing(failing) {}

    std::vector<Change> changes() const {
        std::lock_guard lock(m_mutex);
        return m_changes;
    }

    void setRts(bool high) override {
        if (m_failing)
            throw Failure("RTS is not supported on this port");
        std::lock_guard lock(m_mutex);
        m_changes.push_back({high, m_clock.elapsed()});
    }
    QString portName() const override { return "fake"; }
    void setBaudRate(qint32) override {}
    void setReadTimeout(std::chrono::milliseconds) override {}
    std::chrono::milliseconds readTimeout() const override { return 300ms; }
    void open() override {}
    bool isOpen() const override { return true; }
    void close() override {}
    QByteArray read(int) override { return {}; }
    QByteArray readLine() override { return {}; }
    void write(const QByteArray&) override {}
    void flush() override {}
    void discardInput() override {}
    void requestLowLatency() override {}
    void setInterruptFlag(const std::atomic<bool>*) override {}
    void wake() override {}

private:
    const QElapsedTimer& m_clock;
    const bool m_failing;
    mutable std::mutex m_mutex;
    std::vector<Change> m_changes;
};

// The thread under test with a port that the test can swap, and its reports.
struct ResetFixture {
    ResetFixture()
        : thread([this] { return port(); },
                 [this](const QString& error) {
                     std::lock_guard lock(mutex);
                     errors << error;
                 }) {
        clock.start();
    }
    std::shared_ptr<SerialLine> port() {
        std::lock_guard lock(mutex);
        return current;
    }
    void setPort(std::shared_ptr<SerialLine> line) {
        std::lock_guard lock(mutex);
        current = std::move(line);
    }
    QStringList reports() {
        std::lock_guard lock(mutex);
        return errors;
    }
    bool pulse() {
        const qsizetype before = reports().size();
        thread.setCommand("RST");
        return QTest::qWaitFor([&] { return reports().size() > before; }, 5000);
    }

    QElapsedTimer clock;
    std::mutex mutex;
    std::shared_ptr<SerialLine> current;
    QStringList errors;
    EscapeResetThread thread;
};
} // namespace

class TestResetThread : public QObject {
    Q_OBJECT
private slots:
    void pulseTiming();
    void survivesFailingPorts_data();
    void survivesFailingPorts();
};

void TestResetThread::pulseTiming() {
    ResetFixture fixture;
    auto line = std::make_shared<RecordingLine>(fixture.clock);
    fixture.setPort(line);
    const qint64 requestedAt = fixture.clock.elapsed();
    QVERIFY(fixture.pulse());
    const qint64 doneAt = fixture.clock.elapsed();

    const auto changes = line->changes();
    QCOMPARE(changes.size(), size_t(2));
    QVERIFY(changes[0].high);
    QVERIFY(!changes[1].high);
    // Woken by the request: the pulse starts well within a scheduling hiccup of it.
    QVERIFY2(changes[0].atMs - requestedAt < 100, qPrintable(QString::number(changes[0].atMs)));
    QVERIFY(changes[1].atMs - changes[0].atMs >= 150);
    QVERIFY(doneAt - changes[1].atMs >= 150);
    QCOMPARE(fixture.reports(), QStringList{QString()});
    QCOMPARE(fixture.thread.command(), QString("EXIT"));
}

void TestResetThread::survivesFailingPorts_data() {
    QTest::addColumn<bool>("portMissing");
    QTest::newRow("RTS unsupported") << false;
    QTest::newRow("no port") << true;
}

void TestResetThread::survivesFailingPorts() {
    QFETCH(bool, portMissing);
    ResetFixture fixture;
    if (!portMissing)
        fixture.setPort(std::make_shared<RecordingLine>(fixture.clock, true));
    QVERIFY(fixture.pulse());
    QVERIFY(!fixture.reports().constLast().isEmpty());
    QCOMPARE(fixture.thread.command(), QString("EXIT"));

    auto working = std::make_shared<RecordingLine>(fixture.clock);
    fixture.setPort(working);
    QVERIFY(fixture.pulse());
    QCOMPARE(fixture.reports().constLast(), QString());
    QCOMPARE(working->changes().size(), size_t(2));
}

QTEST_GUILESS_MAIN(TestResetThread)
#include "tst_resetthread.moc"
