// One owner for a port: a port another program holds is refused with its holder named, the
// monitor lends its port to a flash from another process and takes it back, and a remote port
// that serves another client says so. As child processes over real ptys and a real ser2net.
#include "ChipSim.h"
#include "CliRun.h"
#include "Ser2Net.h"
#include "TestFiles.h"

#include "production/PortWatcher.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {
constexpr auto kWait = 20s;
// QProcess and QTest take their time-outs as int milliseconds, while runCli and waitForEvent take
// kWait itself: 20 s becomes 20000 here.
const int kWaitMs = int(std::chrono::milliseconds(kWait).count());
const QByteArray kBootText = "W800 simulated firmware 1.0.0 booted\n";

// A program left running, with what it printed so far.
class Running {
public:
    Running(const QString& program, const QStringList& arguments) {
        m_process.start(program, arguments);
        m_process.waitForStarted(kWaitMs);
    }
    // A failed QVERIFY leaves the test at once, so this is where a child still holding the port is
    // ended. Waiting for its end here keeps it from outliving the chip, which is declared before
    // it and destroyed after it.
    ~Running() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(kWaitMs);
        }
    }
    qint64 pid() const { return m_process.processId(); }
    bool waitForOut(const QByteArray& text) { return waitFor(m_out, text); }
    bool waitForErr(const QByteArray& text) { return waitFor(m_err, text); }
    // The comma makes collect() run before the two buffers are joined. Standard output comes
    // first, then standard error, not in the order of printing.
    QByteArray all() { return collect(), m_out + m_err; }
    void kill() {
        m_process.kill();
        m_process.waitForFinished(kWaitMs);
    }
    // Ends it as Ctrl-C would.
    int end() {
        ::kill(pid_t(m_process.processId()), SIGINT);
        // A child that SIGINT simply terminates counts as crashed and gives -1, so a 0 shows that
        // it handled the signal and left on its own.
        return finish();
    }
    // The exit code once it ended by itself; -1 when it crashed or did not end in time.
    int finish() {
        // The state is asked first because waitForFinished() returns false for a process that has
        // already ended, which would read as a time-out.
        const bool ended =
            m_process.state() == QProcess::NotRunning || m_process.waitForFinished(kWaitMs);
        collect();
        return ended && m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

private:
    void collect() {
        m_out += m_process.readAllStandardOutput();
        m_err += m_process.readAllStandardError();
    }
    // `stream` is a reference to m_out or m_err, so the collect() in the loop grows the very
    // buffer being searched. The search covers it from the start: text printed before the call
    // succeeds at once.
    bool waitFor(const QByteArray& stream, const QByteArray& text) {
        return QTest::qWaitFor(
            [&] {
                collect();
                return stream.contains(text);
            },
            kWaitMs);
    }

    QProcess m_process;
    QByteArray m_out;
    QByteArray m_err;
};

// True while some process holds the device's flock.
bool lockedByAnother(const QString& path) {
    // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the device from
    // becoming this process's controlling terminal. A path that cannot be opened counts as not
    // locked.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    // LOCK_NB returns an error at once when the lock is taken. When it is free, this call briefly
    // holds it itself, until the close below.
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return locked;
}

QStringList monitorOf(const QString& port) {
    return {"monitor", "-p", port};
}
} // namespace

class TestPortLend : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void heldPortRefused_data();
    void heldPortRefused();
    void monitorLendsToFlash_data();
    void monitorLendsToFlash();
    void killedLenderLeavesNoLock();
    void twoLinksAreOnePort();
    void remotePortInUse();

private:
    QTemporaryDir m_dir;
    QByteArray m_image = randomImage(60'000);
};

void TestPortLend::initTestCase() {
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir::setCurrent(m_dir.path())); // the full flash's gain backup lands here
    // The same bytes under two suffixes, so what the chip receives compares with m_image in both
    // rows of monitorLendsToFlash.
    QVERIFY(writeFile(m_dir.filePath("firmware.img"), m_image));
    QVERIFY(writeFile(m_dir.filePath("firmware.fls"), m_image));
    // Lending places of this test's own.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()));
}

// The holder as the process list names it; the command that finds the port held.
void TestPortLend::heldPortRefused_data() {
    QTest::addColumn<QStringList>("holder"); // {program, arguments...}; PORT is the port
    QTest::addColumn<QByteArray>("holderName");
    QTest::addColumn<QStringList>("refused");

    const QStringList flockHolder{"flock", "PORT", "sleep", "60"};
    const QStringList quietMonitor{CLI_PATH, "monitor", "-p", "PORT", "--no-lend"};
    const QStringList mac{"mac", "--sync-timeout", "3"};
    QTest::newRow("flock holder, mac") << flockHolder << QByteArray("flock") << mac;
    QTest::newRow("flock holder, monitor")
        << flockHolder << QByteArray("flock") << QStringList{"monitor"};
    // This holder does lend, but not to another monitor: hence no --no-lend here, unlike the mac
    // row below.
    QTest::newRow("monitor, second monitor")
        << QStringList{CLI_PATH, "monitor", "-p", "PORT"} << QByteArray("tarnwell-cli")
        << QStringList{"monitor"};
    QTest::newRow("monitor that does not lend, mac")
        << quietMonitor << QByteArray("tarnwell-cli") << mac;
}

void TestPortLend::heldPortRefused() {
    QFETCH(QStringList, holder);
    QFETCH(QByteArray, holderName);
    QFETCH(QStringList, refused);
    ChipSim chip;
    QVERIFY(chip.start({}));
    // The port's name is known only once the chip runs, so the rows carry a placeholder. The
    // anchors limit the match to an argument that is exactly PORT.
    holder.replaceInStrings(QRegularExpression("^PORT$"), chip.portName());
    const QString program = holder.takeFirst();
    Running held(program, holder);
    // A started process need not hold the lock yet; without this wait the command below could open
    // the port first.
    QVERIFY(QTest::qWaitFor([&] { return lockedByAnother(chip.portName()); }, kWaitMs));

    const CliRun run = runCli(refused + QStringList{"-p", chip.portName()});
    QCOMPARE(run.exitCode, 1);
    const QByteArray expected = chip.portName().toUtf8() + " is in use by " + holderName +
                                " (pid " + QByteArray::number(held.pid()) + ")";
    QVERIFY2(run.err.contains(expected), run.out + run.err);
    QVERIFY2(!run.out.contains("in use"), run.out);
}

void TestPortLend::monitorLendsToFlash_data() {
    QTest::addColumn<QStringList>("chipArgs");
    QTest::addColumn<QString>("image");

    QTest::newRow("image, chip in its bootloader")
        << QStringList{"--bootloader", "--boot-after-transfer"} << "firmware.img";
    QTest::newRow("full flash") << QStringList{"--boot-after-transfer"} << "firmware.fls";
}

void TestPortLend::monitorLendsToFlash() {
    QFETCH(QStringList, chipArgs);
    QFETCH(QString, image);
    const QString received = m_dir.filePath("received.img");
    // The row before leaves a file with the same bytes, which would pass the comparison even if
    // nothing arrived.
    QFile::remove(received);
    ChipSim chip;
    QVERIFY(chip.start(chipArgs + QStringList{"--image-out", received}));
    Running monitor(CLI_PATH, monitorOf(chip.portName()));
    // The monitor must own the port before the flash starts, or there would be nothing to borrow.
    QVERIFY2(monitor.waitForErr("Monitoring"), monitor.all());

    const CliRun flash = runCli({"flash", "-p", chip.portName(), "--no-reset", "--sync-timeout",
                                 "10", m_dir.filePath(image)},
                                kWait);
    QVERIFY2(flash.exitCode == 0, flash.out + flash.err);
    QVERIFY2(flash.err.contains("Borrowed " + chip.portName().toUtf8() + " from tarnwell-cli"),
             flash.err);
    QVERIFY(chip.waitForEvent("image ", kWait));
    QCOMPARE(readFile(received), m_image);

    QVERIFY2(monitor.waitForErr("lent to tarnwell-cli (pid "), monitor.all());
    QVERIFY2(monitor.waitForErr(chip.portName().toUtf8() + " is back"), monitor.all());
    QVERIFY2(monitor.waitForOut(kBootText), monitor.all());
    QCOMPARE(monitor.end(), 0);
}

// A monitor killed while its port is lent: the flash ends well and nothing stays locked. The
// chip paces the line and the flash keeps the console speed, so the loan lasts seconds.
void TestPortLend::killedLenderLeavesNoLock() {
    ChipSim chip;
    QVERIFY(chip.start({"--bootloader", "--pace"}));
    Running monitor(CLI_PATH, monitorOf(chip.portName()));
    QVERIFY2(monitor.waitForErr("Monitoring"), monitor.all());
    Running flash(CLI_PATH, {"flash", "-p", chip.portName(), "--no-reset", "-b", "115200",
                             "--sync-timeout", "10", m_dir.filePath("firmware.img")});
    QVERIFY2(monitor.waitForErr("lent to"), monitor.all());
    // Waiting for a block of the image puts the kill in mid-transfer, not just after the loan was
    // agreed.
    QVERIFY(chip.waitForEvent("block 2", kWait));
    monitor.kill();
    QVERIFY2(flash.finish() == 0, flash.all());
    QVERIFY(chip.waitForEvent("image ", kWait));
    QVERIFY(!lockedByAnother(chip.portName()));
    // Just the absence of a refusal is checked; whether the chip still answers does not matter
    // here.
    const CliRun again = runCli({"mac", "-p", chip.portName(), "--sync-timeout", "3"});
    QVERIFY2(!again.err.contains("in use"), again.err);
}

void TestPortLend::twoLinksAreOnePort() {
    ChipSim chip;
    QVERIFY(chip.start({}));
    const QString links = m_dir.filePath("links");
    QVERIFY(QDir().mkpath(links));
    QVERIFY(QFile::link(chip.portName(), links + "/board-a"));
    QVERIFY(QFile::link(chip.portName(), links + "/board-b"));
    // Both links match the pattern but lead to one device, so the list has a single entry, here
    // under board-a.
    QCOMPARE(PortWatcher::portsMatching(links + "/board-*"), QStringList{links + "/board-a"});

    // The lock belongs to the device and not to the path: taken through board-a, it is seen on the
    // chip's own path and refuses board-b.
    Running held("flock", {links + "/board-a", "sleep", "60"});
    QVERIFY(QTest::qWaitFor([&] { return lockedByAnother(chip.portName()); }, kWaitMs));
    const CliRun run = runCli({"mac", "-p", links + "/board-b", "--sync-timeout", "3"});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(" is in use by flock (pid " + QByteArray::number(held.pid())),
             run.err);
}

void TestPortLend::remotePortInUse() {
    if (const QString missing = Ser2Net::missingReason(); !missing.isEmpty())
        QSKIP(qPrintable(missing));
    // Destroyed in reverse order: the client first, then the server, then the chip whose port it
    // serves.
    ChipSim chip;
    QVERIFY(chip.start({}));
    Ser2Net server;
    QVERIFY2(server.start(chip.portName()), qPrintable(server.error()));
    Running first(CLI_PATH, monitorOf(server.rfc2217Url()));
    QVERIFY2(first.waitForErr("Monitoring"), first.all());

    // --exit-after bounds the run: should the second client get in, the test fails on the exit
    // code and does not hang.
    const CliRun second = runCli({"monitor", "-p", server.rfc2217Url(), "--exit-after", "1"});
    QCOMPARE(second.exitCode, 1);
    // The holder is a client of the server, not of the local device, so no program or pid is
    // named.
    QVERIFY2(second.err.contains(server.rfc2217Url().toUtf8() + " is in use by another client"),
             second.err);
}

QTEST_GUILESS_MAIN(TestPortLend)
#include "tst_portlend.moc"
