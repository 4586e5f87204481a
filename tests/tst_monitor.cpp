// tarnwell-cli monitor as a console: typed and piped input, its ways to end, its output forms,
// reconnection and flash-then-monitor, as a child process over real ptys.
#include "ChipSim.h"
#include "PtyPair.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// One limit for every wait, as a chrono value for the chip side and as 10000 milliseconds for the
// Qt calls.
constexpr auto kWait = 10s;
const int kWaitMs = int(std::chrono::milliseconds(kWait).count());

// The flasher as a child process, with what it printed so far.
class Cli {
public:
    explicit Cli(const QStringList& arguments, const QString& stdinPath = QString()) {
        // Has to be set before start(). The child then reads from that path instead of the pipe,
        // so type() and endInput() only make sense without it.
        if (!stdinPath.isEmpty())
            m_process.setStandardInputFile(stdinPath);
        m_process.start(QStringLiteral(CLI_PATH), arguments);
    }
    // A failed QVERIFY returns from the test at once, so the child may still be running here; it
    // is killed and waited for so that it does not outlive its test.
    ~Cli() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(kWaitMs);
        }
    }

    // Queues the bytes and waits for a first write only; what is left of a long input goes out
    // later, while an event loop runs.
    void type(const QByteArray& bytes) {
        m_process.write(bytes);
        m_process.waitForBytesWritten(kWaitMs);
    }
    // The child sees the end of its input only after the bytes already queued have gone out, so
    // this may follow type() directly.
    void endInput() { m_process.closeWriteChannel(); }
    // Searches everything printed since the start, not just what is new, so a text that has
    // already appeared is found at once.
    bool waitForOut(const QByteArray& text) { return waitFor(m_out, text); }
    bool waitForErr(const QByteArray& text) { return waitFor(m_err, text); }
    QByteArray out() { return collect(), m_out; }
    QByteArray err() { return collect(), m_err; }
    // Standard output first, then standard error, not in the order printed; used as the message
    // when a check fails.
    QByteArray all() { return out() + err(); }
    // The exit code; -1 when it crashed or did not end in time.
    int exitCode() {
        // waitForFinished() returns false for a process that has already ended, so the state is
        // looked at first; otherwise a quick exit would be reported as -1.
        const bool ended =
            m_process.state() == QProcess::NotRunning || m_process.waitForFinished(kWaitMs);
        collect();
        return ended && m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    // The process id is 0 when nothing runs, and kill() with 0 would signal the test's own process
    // group, hence the check before the call.
    bool interrupt(int signal = SIGINT) {
        return m_process.processId() > 0 && ::kill(pid_t(m_process.processId()), signal) == 0;
    }
    // True only if a signal ended the process; a normal exit with any status, or a child still
    // running after the wait, gives false.
    bool crashed() {
        m_process.waitForFinished(kWaitMs);
        return m_process.state() == QProcess::NotRunning &&
               m_process.exitStatus() == QProcess::CrashExit;
    }

private:
    void collect() {
        m_out += m_process.readAllStandardOutput();
        m_err += m_process.readAllStandardError();
    }
    // `stream` refers to m_out or m_err itself, so each collect() in the loop adds to the very
    // bytes being searched; a copy would never change. The event loop runs between the tries,
    // which also moves pending input.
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

// A terminal for the monitor's standard input: the test types on the master side.
class Terminal {
public:
    // On failure the path stays empty, which the tests check before they use the terminal.
    Terminal() {
        char name[256] = {};
        if (openpty(&m_master, &m_slave, name, nullptr, nullptr) == 0)
            m_slavePath = QString::fromLocal8Bit(name);
        // Close-on-exec keeps both descriptors out of the child, which then holds the terminal
        // only through the standard input it opens by path.
        fcntl(m_master, F_SETFD, FD_CLOEXEC);
        fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    }
    ~Terminal() {
        ::close(m_master);
        ::close(m_slave);
    }
    QString slavePath() const { return m_slavePath; }
    // Asks through the test's own slave descriptor, which stays open for the object's lifetime, so
    // the mode can be read before, during and after the child's run.
    termios mode() const {
        termios mode{};
        tcgetattr(m_slave, &mode);
        return mode;
    }
    bool type(const QByteArray& keys) {
        return ::write(m_master, keys.constData(), size_t(keys.size())) == keys.size();
    }

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
};

// Compares what line editing, echo, signal keys and read blocking depend on; c_cflag and the other
// control characters take no part.
bool sameMode(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

// Every line of `text` matches the pattern of the same index, and there are as many.
bool linesMatch(const QByteArray& text, const QStringList& patterns) {
    // The last line end is cut off first, since split() would otherwise add an empty line:
    // "a\nb\n" gives two lines, not three. Empty text counts as one empty line.
    const QList<QByteArray> lines = text.chopped(text.endsWith('\n') ? 1 : 0).split('\n');
    if (lines.size() != patterns.size())
        return false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The anchors make the pattern cover the whole line, so a CR left at its end is a
        // mismatch.
        const QRegularExpression pattern(QRegularExpression::anchoredPattern(patterns.at(i)));
        if (!pattern.match(QString::fromUtf8(lines.at(i))).hasMatch())
            return false;
    }
    return true;
}

} // namespace

// Each test starts its own chip side and its own child process; only the temporary directory is
// shared, so files in it need a name for each test or row.
class TestMonitor : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void badConsoleOptions_data();
    void badConsoleOptions();
    void pipedLinesReachTheChip_data();
    void pipedLinesReachTheChip();
    void scriptedAtCheck();
    void endsOnText_data();
    void endsOnText();
    void terminalKeys_data();
    void terminalKeys();
    void signalExits_data();
    void signalExits();
    void signalsRestoreTheTerminal_data();
    void signalsRestoreTheTerminal();
    void outputForms_data();
    void outputForms();
    void standardOutputGone_data();
    void standardOutputGone();
    void logOnFullDisk_data();
    void logOnFullDisk();
    void rawLogKeepsEveryByte_data();
    void rawLogKeepsEveryByte();
    void rawShowsEveryByte_data();
    void rawShowsEveryByte();
    void resetOnPortWithoutRts();
    void reconnectsUnderTheSameName();
    void flashThenMonitor();

private:
    QTemporaryDir m_dir;
};

void TestMonitor::initTestCase() {
    QVERIFY(m_dir.isValid());
}

void TestMonitor::badConsoleOptions_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("reason");

    const QStringList monitor{"monitor", "-p", "/dev/ttyNONE"};
    QTest::newRow("unknown line end")
        << monitor + QStringList{"--eol", "crcr"} << QByteArray("'crcr'");
    QTest::newRow("no time") << monitor + QStringList{"--exit-after", "0"} << QByteArray("'0'");
    QTest::newRow("time not a number")
        << monitor + QStringList{"--exit-after", "soon"} << QByteArray("'soon'");
    QTest::newRow("empty text") << monitor + QStringList{"--until", ""} << QByteArray("--until");
    QTest::newRow("raw bytes as a hex dump")
        << monitor + QStringList{"--raw", "--hex"} << QByteArray("--raw");
    QTest::newRow("raw bytes stamped")
        << monitor + QStringList{"--raw", "--timestamps"} << QByteArray("--raw");
    // The same option is valid for monitor; here the command is what makes it wrong, so the
    // message has to name the option that is absent.
    QTest::newRow("console option of flash without --monitor")
        << QStringList{"flash", "-p", "/dev/ttyNONE", "--until", "OK", "firmware.img"}
        << QByteArray("--monitor");
}

// Refused before any port is opened, with the usage hint.
void TestMonitor::badConsoleOptions() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, reason);
    Cli cli(arguments);
    // Bad usage gives 2, apart from the 1 that other tests here expect when a run fails after it
    // has started.
    QCOMPARE(cli.exitCode(), 2);
    QVERIFY2(cli.err().contains(reason) && cli.err().contains("--help"), cli.err());
}

void TestMonitor::pipedLinesReachTheChip_data() {
    QTest::addColumn<QString>("eol");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("sent");
    // False leaves the pipe open, so the bytes have to reach the chip with neither a line end nor
    // an end of input to push them out.
    QTest::addColumn<bool>("inputEnds");

    QTest::newRow("crlf by default")
        << QString() << QByteArray("AT\nAT+VER\n") << QByteArray("AT\r\nAT+VER\r\n") << true;
    QTest::newRow("cr") << "cr" << QByteArray("AT\nAT+VER\n") << QByteArray("AT\rAT+VER\r") << true;
    QTest::newRow("lf") << "lf" << QByteArray("AT\nAT+VER\n") << QByteArray("AT\nAT+VER\n") << true;
    QTest::newRow("crlf input, cr out")
        << "cr" << QByteArray("AT\r\nX\r\n") << QByteArray("AT\rX\r") << true;
    // The end of the input closes the unfinished line, which then gets the chosen line end like
    // the others.
    QTest::newRow("last line without its end")
        << "lf" << QByteArray("AT\nAT+VER") << QByteArray("AT\nAT+VER\n") << true;
    // Passed on as it comes, through a port slower than the pipe: nothing piles up.
    const QByteArray longLine(256 * 1024, 'x');
    QTest::newRow("long line before its end") << "lf" << longLine << longLine << false;
    // The CR is byte 4096 and the LF byte 4097, so a reader that takes 4096 bytes at a time gets
    // them apart; they must still count as one line end, not two.
    QTest::newRow("CR LF split across reads") << "cr" << QByteArray(4095, 'y') + "\r\nz\n"
                                              << QByteArray(4095, 'y') + "\rz\r" << true;
}

// Exactly the lines, each with the chosen end; after the end of the input the console goes on.
void TestMonitor::pipedLinesReachTheChip() {
    QFETCH(QString, eol);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, sent);
    QFETCH(bool, inputEnds);
    PtyPair chip;
    QStringList arguments{"monitor", "-p", chip.slavePath()};
    // An empty value leaves the option out, which is how the default line end gets tested.
    if (!eol.isEmpty())
        arguments << "--eol" << eol;
    Cli monitor(arguments);
    // Whatever the test does next waits for this message; a signal or chip output sent sooner
    // could meet a process that is still starting.
    QVERIFY2(monitor.waitForErr("Monitoring"), monitor.all());
    monitor.type(input);
    if (inputEnds)
        monitor.endInput();

    // Read while the event loop runs, so the rest of a long input goes on reaching the monitor.
    QByteArray received;
    QVERIFY(QTest::qWaitFor(
        [&] {
            received += chip.read(10ms);
            return received.size() >= sent.size();
        },
        kWaitMs));
    // The wait stops at enough bytes, this compares them exactly, so a wrong line end or an extra
    // byte that came with the last read fails.
    QCOMPARE(received, sent);
    // By now the input has ended in most rows, so seeing this line shows that the end of the input
    // did not end the console.
    chip.write("still shown\n");
    QVERIFY2(monitor.waitForOut("still shown\n"), monitor.all());
    QVERIFY(monitor.interrupt());
    QCOMPARE(monitor.exitCode(), 0);
}

// The README's check: the simulated chip answers the piped command and the monitor ends on it.
void TestMonitor::scriptedAtCheck() {
    ChipSim chip;
    QVERIFY(chip.start({"--console-interval", "100000"}));
    Cli monitor({"monitor", "-p", chip.portName(), "--until", "+OK", "--exit-after", "5"});
    // Sent without waiting for the monitor's message, as a shell pipe would do; the bytes stay in
    // the pipe until the monitor reads them.
    monitor.type("AT+VER\n");
    monitor.endInput();
    QCOMPARE(monitor.exitCode(), 0);
    QVERIFY2(monitor.out().contains("+OK=1.0.0"), monitor.all());
    // Asks the chip's side as well, so the command is known to have arrived and not merely to have
    // been answered on the screen.
    QVERIFY(chip.waitForEvent("at AT+VER", kWait));
}

void TestMonitor::endsOnText_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QList<QByteArray>>("pieces"); // each shown before the next is sent
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("note");

    // 30 s is longer than the 10 s that exitCode() waits, so these rows pass only if the text
    // itself ends the monitor.
    const QStringList until{"--until", "READY", "--exit-after", "30"};
    QTest::newRow("seen across two reads")
        << until << QList<QByteArray>{"boot: REA", "DY\n"} << 0 << QByteArray();
    QTest::newRow("seen in one read") << until << QList<QByteArray>{"READY\n"} << 0 << QByteArray();
    // The line end between the two pieces keeps the text from ever being whole, so the time runs
    // out and the status is 1.
    QTest::newRow("not seen") << QStringList{"--until", "READY", "--exit-after", "0.5"}
                              << QList<QByteArray>{"REA\n", "DY\n"} << 1
                              << QByteArray("'READY' not seen within 0.5 s");
    // With no text to look for, running out of time is the expected end, hence status 0.
    QTest::newRow("time without a text")
        << QStringList{"--exit-after", "0.5"} << QList<QByteArray>{"boot\n"} << 0 << QByteArray();
    // Looked for in the bytes as sent (shown raw here, so the test sees them as sent too).
    const QStringList rawUntil{"--raw", "--until", "READY", "--exit-after", "0.5"};
    QTest::newRow("a CR inside is no match")
        << rawUntil << QList<QByteArray>{"REA\rDY\n"} << 1 << QByteArray("'READY' not seen");
    // The literal is split in two because a hex escape takes every hex digit that follows, and the
    // D of "DY" is one.
    QTest::newRow("a broken byte inside is no match") << rawUntil
                                                      << QList<QByteArray>{"REA\xff"
                                                                           "DY\n"}
                                                      << 1 << QByteArray("'READY' not seen");
    // The CR is part of the text looked for, so it must not be dropped before the search; the LF
    // after it must be shown as well, since the test waits for the whole piece.
    QTest::newRow("a CR in the text")
        << QStringList{"--raw", "--until", "OK\r", "--exit-after", "30"}
        << QList<QByteArray>{"boot\n", "OK\r\n"} << 0 << QByteArray();
}

void TestMonitor::endsOnText() {
    QFETCH(QStringList, options);
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, note);
    PtyPair chip;
    Cli monitor(QStringList{"monitor", "-p", chip.slavePath()} + options);
    QVERIFY2(monitor.waitForErr("Monitoring"), monitor.all());
    for (const QByteArray& piece : pieces) {
        chip.write(piece);
        // Waiting for each piece keeps the next one out of the same read. It also means that
        // "boot: REA" has to be shown before its line is complete.
        QVERIFY2(monitor.waitForOut(piece), monitor.all());
    }
    QCOMPARE(monitor.exitCode(), exitCode);
    // An empty note is contained in any output, so rows without one check the exit status alone.
    QVERIFY2(monitor.err().contains(note), monitor.err());
}

void TestMonitor::terminalKeys_data() {
    QTest::addColumn<QByteArray>("quit"); // empty: the port fails instead
    QTest::addColumn<int>("exitCode");

    QTest::newRow("Ctrl-]") << QByteArray("\x1d") << 0;
    QTest::newRow("Ctrl-C") << QByteArray("\x03") << 0;
    QTest::newRow("port gone") << QByteArray() << 1;
}

// On a terminal each key goes out as typed, Enter as the line end; the terminal's own mode is
// back afterwards, whichever way the monitor ended.
void TestMonitor::terminalKeys() {
    QFETCH(QByteArray, quit);
    QFETCH(int, exitCode);
    Terminal terminal;
    QVERIFY(!terminal.slavePath().isEmpty());
    const termios before = terminal.mode();
    // The terminal has to start in line mode, or the comparison at the end could pass without
    // anything having been restored.
    QVERIFY(before.c_lflag & ICANON);
    PtyPair chip;
    Cli monitor({"monitor", "-p", chip.slavePath(), "--eol", "lf"}, terminal.slavePath());
    QVERIFY2(monitor.waitForErr("Ctrl-] ends"), monitor.all());
    // With ISIG off the terminal turns no key into a signal, so the Ctrl-C row sends byte 0x03 for
    // the monitor to act on; signalExits() covers the real SIGINT.
    QVERIFY(!(terminal.mode().c_lflag & (ICANON | ECHO | ISIG)));

    QVERIFY(terminal.type("at\r"));
    // Typed "at" and Enter (CR) arrive as three bytes, with the LF chosen by --eol in place of the
    // CR.
    QCOMPARE(chip.readExactly(3, kWait), QByteArray("at\n"));
    // Closing the chip's side makes the port fail under the running monitor, the one row here that
    // ends with status 1.
    if (quit.isEmpty())
        chip.closeMaster();
    else
        QVERIFY(terminal.type(quit));
    QCOMPARE(monitor.exitCode(), exitCode);
    QVERIFY(sameMode(terminal.mode(), before));
}

void TestMonitor::signalExits_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("exitCode");

    const QStringList until{"--until", "never shown"};
    QTest::newRow("Ctrl-C ends a plain console") << QStringList{} << int(SIGINT) << 0;
    // 130 is 128 + 2, the shell's form for SIGINT, and 143 below is 128 + 15 for SIGTERM. SIGINT
    // gives 0 only when no text was asked for; SIGTERM gives 143 either way.
    QTest::newRow("Ctrl-C before the text") << until << int(SIGINT) << 130;
    QTest::newRow("SIGTERM") << QStringList{} << int(SIGTERM) << 143;
    QTest::newRow("SIGTERM before the text") << until << int(SIGTERM) << 143;
}

// A script reads status 0 as "the text was seen": an interrupted wait is never 0.
void TestMonitor::signalExits() {
    QFETCH(QStringList, options);
    QFETCH(int, signal);
    QFETCH(int, exitCode);
    PtyPair chip;
    Cli monitor(QStringList{"monitor", "-p", chip.slavePath()} + options);
    QVERIFY2(monitor.waitForErr("Monitoring"), monitor.all());
    QVERIFY(monitor.interrupt(signal));
    // exitCode() gives -1 for a process killed by a signal, so the monitor has to catch the signal
    // and return this status itself.
    QCOMPARE(monitor.exitCode(), exitCode);
}

void TestMonitor::signalsRestoreTheTerminal_data() {
    QTest::addColumn<int>("signal");
    // By default each signal in this table ends a process, which would leave no chance to reset
    // the terminal.
    QTest::newRow("SIGVTALRM") << int(SIGVTALRM);
    QTest::newRow("SIGUSR1") << int(SIGUSR1);
    QTest::newRow("SIGUSR2") << int(SIGUSR2);
    QTest::newRow("SIGALRM") << int(SIGALRM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

// A signal that ends the process leaves the terminal as it found it.
void TestMonitor::signalsRestoreTheTerminal() {
    QFETCH(int, signal);
    Terminal terminal;
    QVERIFY(!terminal.slavePath().isEmpty());
    const termios before = terminal.mode();
    PtyPair chip;
    Cli monitor({"monitor", "-p", chip.slavePath()}, terminal.slavePath());
    QVERIFY2(monitor.waitForErr("Ctrl-] ends"), monitor.all());
    QVERIFY(!(terminal.mode().c_lflag & (ICANON | ECHO)));
    QVERIFY(monitor.interrupt(signal));
    // The process must still die of the signal, unlike with SIGINT and SIGTERM above, so its
    // parent sees the real cause; only the terminal is put right before that.
    QVERIFY(monitor.crashed());
    QVERIFY(sameMode(terminal.mode(), before));
}

void TestMonitor::outputForms_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QStringList>("lines"); // patterns, whole lines

    // 22 bytes: a full row of 16 and a second row of 6, with a control byte, a byte above ASCII
    // and a CR LF that must all show as dots.
    const QByteArray bytes("0123456789abcdef\x01\xffOK\r\n");
    const QString stamp = QStringLiteral(R"(\[\d\d:\d\d:\d\d\.\d\d\d\] )");
    // The second row lacks 10 cells of three columns, and with the gap of two that makes 32 spaces
    // before the bar: {31} and the one after it.
    QTest::newRow("hex") << QStringList{"--hex"} << bytes
                         << QStringList{
                                R"(00000000  30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 66  )"
                                R"(\|0123456789abcdef\|)",
                                R"(00000010  01 ff 4f 4b 0d 0a {31} \|\.\.OK\.\.\|)"};
    QTest::newRow("timestamps") << QStringList{"--timestamps"} << QByteArray("one\r\ntwo\n")
                                << QStringList{stamp + "one", stamp + "two"};
    // Shown without the NULs, which would make the log a binary file, but whole.
    QTest::newRow("NUL inside a line") << QStringList{} << QByteArray("boot\0ed\0 OK\r\nnext\n", 18)
                                       << QStringList{"booted OK", "next"};
    // The length is given because QByteArray would otherwise stop at the NUL and hold only "a".
    QTest::newRow("NUL inside a stamped line")
        << QStringList{"--timestamps"} << QByteArray("a\0b\n", 4) << QStringList{stamp + "ab"};
    // One row of 3 bytes lacks 13 cells: 39 columns and the gap of two make 41 spaces, {40} and
    // one more. The stamp stands before the offset.
    QTest::newRow("hex with timestamps")
        << QStringList{"--hex", "--timestamps"} << QByteArray("OK\n")
        << QStringList{stamp + R"(00000000  4f 4b 0a {40} \|OK\.\|)"};
}

// What is shown and what the log holds are the same lines.
void TestMonitor::outputForms() {
    QFETCH(QStringList, options);
    QFETCH(QByteArray, sent);
    QFETCH(QStringList, lines);
    PtyPair chip;
    // The row's name goes into the file name, so no row reads the log of another.
    const QString log = m_dir.filePath(QString("%1.log").arg(QTest::currentDataTag()));
    Cli monitor(QStringList{"monitor", "-p", chip.slavePath(), "--log", log} + options);
    QVERIFY2(monitor.waitForErr("Monitoring"), monitor.all());
    chip.write(sent);
    QVERIFY(QTest::qWaitFor([&] { return monitor.out().count('\n') >= lines.size(); }, kWaitMs));
    QVERIFY(monitor.interrupt());
    QCOMPARE(monitor.exitCode(), 0);
    QVERIFY2(linesMatch(monitor.out(), lines), monitor.out());
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Read after the monitor has exited, when nothing more can be written to either side.
    QCOMPARE(file.readAll(), monitor.out());
}

void TestMonitor::standardOutputGone_data() {
    QTest::addColumn<QString>("pipeline"); // "$0" "$@" is the monitor
    QTest::addColumn<QByteArray>("reason");
    // Every write to /dev/full fails for lack of space, so the first byte shown is enough to bring
    // on the error.
    QTest::newRow("full disk") << R"("$0" "$@" > /dev/full)"
                               << QByteArray("No space left on device; monitor ended");
    // The reader takes the first bytes and leaves; the chip says nothing more.
    QTest::newRow("reader gone, chip silent")
        << R"(set -o pipefail; "$0" "$@" | head -c 10 > /dev/null)"
        << QByteArray("standard output closed by its reader; monitor ended");
}

// Output nobody can read ends the monitor at once, said, with status 1.
void TestMonitor::standardOutputGone() {
    QFETCH(QString, pipeline);
    QFETCH(QByteArray, reason);
    PtyPair chip;
    QProcess monitor;
    // After -c and the script, bash takes the next argument as $0 and the rest as "$@", so the
    // program's path comes first.
    monitor.start("bash", {"-c", pipeline, CLI_PATH, "monitor", "-p", chip.slavePath()});
    QByteArray err;
    QVERIFY(QTest::qWaitFor(
        [&] {
            err += monitor.readAllStandardError();
            return err.contains("Monitoring");
        },
        kWaitMs));
    chip.write("0123456789abcdef");
    QVERIFY(monitor.waitForFinished(kWaitMs));
    err += monitor.readAllStandardError();
    QCOMPARE(monitor.exitStatus(), QProcess::NormalExit);
    QCOMPARE(monitor.exitCode(), 1);
    QVERIFY2(err.contains(reason), err);
}

void TestMonitor::logOnFullDisk_data() {
    QTest::addColumn<QString>("option");
    QTest::newRow("log") << "--log";
    QTest::newRow("raw log") << "--raw-log";
}

void TestMonitor::logOnFullDisk() {
    QFETCH(QString, option);
    PtyPair chip;
    // Opening /dev/full works and only writing fails, so the monitor starts normally and the error
    // comes with the first line from the chip.
    Cli monitor({"monitor", "-p", chip.slavePath(), option, "/dev/full"});
    QVERIFY2(monitor.waitForErr("Monitoring"), monitor.all());
    chip.write("boot\n");
    QCOMPARE(monitor.exitCode(), 1);
    QVERIFY2(monitor.err().contains("/dev/full") && monitor.err().contains("No space left"),
             monitor.err());
}

void TestMonitor::rawLogKeepsEveryByte_data() {
    QTest::addColumn<QStringList>("options");
    QTest::newRow("shown as text") << QStringList{};
    QTest::newRow("shown as hex") << QStringList{"--hex"};
    // Both logs are on at once here, to show that decoding for one does not alter the bytes in the
    // other.
    QTest::newRow("with the decoded log") << QStringList{"--log", "/dev/null"};
}

// Random bytes, invalid UTF-8 and NULs among them, reach the raw log as sent, whatever is
// shown; the shown text is not looked at.
void TestMonitor::rawLogKeepsEveryByte() {
    QFETCH(QStringList, options);
    QByteArray sent(256 * 1024, Qt::Uninitialized);
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    QRandomGenerator random(20);
    for (char& byte : sent)
        byte = char(random.bounded(256));
    PtyPair chip;
    const QString rawLog = m_dir.filePath(QString("%1.raw").arg(QTest::currentDataTag()));
    Cli monitor(QStringList{"monitor", "-p", chip.slavePath(), "--raw-log", rawLog} + options);
    QVERIFY2(monitor.waitForErr("Monitoring"), monitor.all());
    chip.write(sent);
    // The file has to reach full size while the monitor still runs; an interrupt before that could
    // cut off bytes on their way.
    QVERIFY2(QTest::qWaitFor([&] { return QFileInfo(rawLog).size() >= sent.size(); }, kWaitMs),
             qPrintable(QString::number(QFileInfo(rawLog).size())));
    QVERIFY(monitor.interrupt());
    QCOMPARE(monitor.exitCode(), 0);
    QFile file(rawLog);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == sent);
}

void TestMonitor::rawShowsEveryByte_data() {
    QTest::addColumn<QStringList>("options");
    QTest::newRow("alone") << QStringList{};
    QTest::newRow("with a log") << QStringList{"--log"};
}

// With --raw, standard output (and the log) hold the bytes as sent: CR, NUL and invalid UTF-8
// included, in the order sent.
void TestMonitor::rawShowsEveryByte() {
    QFETCH(QStringList, options);
    QByteArray sent("boot\r\n\xff\xfe\0\xe4\xbd");
    QRandomGenerator random(31);
    for (int i = 0; i < 64 * 1024; ++i)
        sent += char(random.bounded(256));
    PtyPair chip;
    const QString log = m_dir.filePath(QString("raw-%1.log").arg(QTest::currentDataTag()));
    // The row holds only the option; its path needs the directory and the row's name, so it is
    // added here.
    if (!options.isEmpty())
        options << log;
    Cli monitor(QStringList{"monitor", "-p", chip.slavePath(), "--raw"} + options);
    QVERIFY2(monitor.waitForErr("Monitoring"), monitor.all());
    chip.write(sent);
    // Raw output adds nothing to the bytes, so the size sent is also the size to wait for; in the
    // other forms the two could differ.
    QVERIFY2(QTest::qWaitFor([&] { return monitor.out().size() >= sent.size(); }, kWaitMs),
             qPrintable(QString::number(monitor.out().size())));
    QVERIFY(monitor.interrupt());
    QCOMPARE(monitor.exitCode(), 0);
    QVERIFY(monitor.out() == sent);
    if (options.isEmpty())
        return;
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == sent);
}

// A pty has no RTS: one warning, and the console goes on.
void TestMonitor::resetOnPortWithoutRts() {
    PtyPair chip;
    Cli monitor({"monitor", "-p", chip.slavePath(), "--reset", "--until", "up"});
    QVERIFY2(monitor.waitForErr("Warning"), monitor.all());
    chip.write("up\n");
    QCOMPARE(monitor.exitCode(), 0);
    // Counted after the exit, when all of standard error is in, so a second warning at any point
    // would show.
    QCOMPARE(monitor.err().count("Warning"), 1);
}

// A board that re-enumerates: the name stays, the device behind it changes.
void TestMonitor::reconnectsUnderTheSameName() {
    const QString link = m_dir.filePath("ttyBOARD");
    // Held by pointer so that the test can destroy it halfway, which takes the device away while
    // the monitor has it open.
    auto first = std::make_unique<ChipSim>();
    QVERIFY(first->start({"--console-interval", "100"}));
    QVERIFY(QFile::link(first->portName(), link));
    Cli monitor({"monitor", "-p", link, "--reconnect"});
    QVERIFY2(monitor.waitForOut("tick 1"), monitor.all());

    first.reset();
    QVERIFY2(monitor.waitForErr("waiting for " + link.toUtf8()), monitor.all());
    ChipSim second;
    QVERIFY(second.start({"--console-interval", "100000"}));
    const QString next = m_dir.filePath("ttyBOARD.next");
    QVERIFY(QFile::link(second.portName(), next));
    // rename() puts the new link over the old one in a single step, so the name exists throughout
    // and only its target changes. QFile::link() could not do this, as it does not replace an
    // existing file.
    QVERIFY(::rename(qPrintable(next), qPrintable(link)) == 0);
    QVERIFY2(monitor.waitForErr(link.toUtf8() + " is back"), monitor.all());
    // Typing waits until the second chip reports the port as opened, so the command goes to the
    // new device.
    QVERIFY(second.waitForEvent("host open", kWait));
    monitor.type("AT\n");
    QVERIFY2(monitor.waitForOut("OK\n"), monitor.all());
    QVERIFY(monitor.interrupt());
    QCOMPARE(monitor.exitCode(), 0);
}

// The restarted chip's first line is shown, on the worker that wrote the image.
void TestMonitor::flashThenMonitor() {
    QByteArray image(30'000, 'x');
    const QString imagePath = m_dir.filePath("firmware.img");
    QFile file(imagePath);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(image) == image.size());
    // Closing writes out the buffered image before the child process opens it.
    file.close();
    ChipSim chip;
    QVERIFY(chip.start({"--bootloader", "--boot-after-transfer"}));

    // One command writes the image and then goes on as the console; --until ends it with status 0
    // once the boot line has been seen.
    Cli flash({"flash", "-p", chip.portName(), "--no-reset", "--monitor", "--until", "booted",
               "--exit-after", "10", imagePath});
    QCOMPARE(flash.exitCode(), 0);
    // The flash's lines on standard error, the console alone on standard output.
    QVERIFY2(flash.err().contains("Wrote 30000 bytes"), flash.all());
    QVERIFY2(flash.out().contains("W800 simulated firmware 1.0.0 booted\n"), flash.all());
    QVERIFY2(!flash.out().contains("Wrote "), flash.all());
    // Taken from the chip's own events, so the restart is confirmed on its side and not just by
    // what the command printed.
    QVERIFY(chip.waitForEvent("restart transfer", kWait));
}

// Runs with a QCoreApplication, which gives QProcess and qWaitFor() their event loop without
// needing a display.
QTEST_GUILESS_MAIN(TestMonitor)
#include "tst_monitor.moc"
