// Boards on another machine: the telnet framing of RFC 2217, and the flasher and the monitor
// through ser2net in front of the simulated chip.
#include "ChipSim.h"
#include "CliRun.h"
#include "FreePort.h"
#include "Ser2Net.h"
#include "TestFiles.h"
#include "ledger/Ledger.h"
#include "link/remote/Telnet.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {
constexpr auto kWait = 10s;
// How long a board swap leaves a remote station's jig empty.
constexpr auto kJigEmpty = 4s;

QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (const int value : values)
        out.append(char(value));
    return out;
}

// Data that telnet must carry through: runs of 0xFF, 0xFF 0xFF pairs, 0xFF before each
// command byte, and a line end.
QByteArray awkwardImage(int size) {
    QByteArray image(size, char(0xFF));
    for (int i = 0; i < size; i += 7) {
        image[i] = char(i % 256);
        if (i + 1 < size)
            image[i + 1] = char(240 + (i / 7) % 16);
    }
    image.replace(size / 2, 4, bytes({0xFF, 0xFF, '\r', 0}));
    return image;
}

QString sha256(const QByteArray& data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// What a trace holds apart from its times and from how the bytes were cut into reads: the
// bytes each way, and the line's other events in their order. The bootloader repeats its
// ready signal as long as nobody answers it, so a run of 'C' counts once.
struct TraceContent {
    QByteArray sent;
    QByteArray received;
    QStringList events;
};

TraceContent traceContent(const QByteArray& trace) {
    TraceContent content;
    for (const QByteArray& line : trace.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 2)
            continue;
        const QByteArray data = line.mid(fields.at(0).size() + fields.at(1).size() + 2);
        if (fields.at(1) == ">")
            content.sent += QByteArray::fromHex(data);
        else if (fields.at(1) == "<")
            content.received += QByteArray::fromHex(data);
        else
            content.events << QString::fromUtf8(fields.at(1) + ' ' + data);
    }
    content.received =
        QString::fromLatin1(content.received).replace(QRegularExpression("C{2,}"), "C").toLatin1();
    return content;
}

QByteArray untilClosed(const QByteArray& trace) {
    const qsizetype close = trace.indexOf(" close");
    return close < 0 ? trace : trace.left(trace.indexOf('\n', close) + 1);
}

// tarnwell-cli run to its end with `input` on its standard input; the exit status, or -1.
int runWithInput(const QStringList& arguments, const QByteArray& input) {
    QProcess process;
    process.start(QStringLiteral(CLI_PATH), arguments);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    return process.exitCode();
}

// A name server on 127.0.0.1 that takes every question and answers none.
class SilentNameServer {
public:
    SilentNameServer() {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(53);
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~SilentNameServer() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SilentNameServer(const SilentNameServer&) = delete;
    SilentNameServer& operator=(const SilentNameServer&) = delete;

    bool isListening() const { return m_fd >= 0; }
    bool wasAsked() const {
        pollfd question{m_fd, POLLIN, 0};
        return ::poll(&question, 1, 0) == 1;
    }

private:
    int m_fd = -1;
};

// The ledger and the report name a board by its port as shown: a password never.
constexpr auto kUserInfo = "tester:secret@";
} // namespace

class TestRemote : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void escaping_data();
    void escaping();
    void commandsBetweenData_data();
    void commandsBetweenData();
    void refusedUrl_data();
    void refusedUrl();
    void refusedConnection();
    void liveDownload_data();
    void liveDownload();
    void fullFlash();
    void monitor_data();
    void monitor();
    void serverKilledMidTransfer();
    void stationFlashesEachBoardOnce();
    void sameRecordsAsLocal_data();
    void sameRecordsAsLocal();
    void fallbackThroughServer();
    void interrupted_data();
    void interrupted();
    void frozenServer();
    void unknownHost();
    void hangingNameService();

private:
    bool startRemoteChip(ChipSim& chip, Ser2Net& server, const QStringList& chipOptions);
    // A paced flash of half a megabyte through the server, 20 blocks in.
    bool flashUnderWay(ChipSim& chip, Ser2Net& server, QProcess& flash, const QString& imageName,
                       const QString& report);
    QString writeImage(const QString& name, const QByteArray& image);

    QTemporaryDir m_dir;
};

void TestRemote::initTestCase() {
    QVERIFY(m_dir.isValid());
}

bool TestRemote::startRemoteChip(ChipSim& chip, Ser2Net& server, const QStringList& chipOptions) {
    if (!chip.start(chipOptions)) {
        qWarning("%s", qPrintable(chip.errorString()));
        return false;
    }
    if (!server.start(chip.portName())) {
        qWarning("%s", qPrintable(server.error()));
        return false;
    }
    return true;
}

bool TestRemote::flashUnderWay(ChipSim& chip, Ser2Net& server, QProcess& flash,
                               const QString& imageName, const QString& report) {
    const QString path = writeImage(imageName, awkwardImage(512 * 1024));
    if (!startRemoteChip(chip, server, {"--bootloader", "--pace"}))
        return false;
    flash.start(CLI_PATH,
                {"flash", "-p", server.rfc2217Url(), "--no-reset", "--report", report, path});
    return chip.waitForEvent("block 20", kWait);
}

QString TestRemote::writeImage(const QString& name, const QByteArray& image) {
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(image) != image.size())
        return {};
    return path;
}

void TestRemote::escaping_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("wire");
    QTest::newRow("plain") << QByteArray("AT+VER\r\n") << QByteArray("AT+VER\r\n");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("one 0xFF") << bytes({0xFF}) << bytes({0xFF, 0xFF});
    QTest::newRow("a pair") << bytes({1, 0xFF, 0xFF, 2}) << bytes({1, 0xFF, 0xFF, 0xFF, 0xFF, 2});
    QTest::newRow("0xFF before command bytes")
        << bytes({0xFF, 0xF0, 0xFF, 0xFA, 0xFF, 0xFB}) // IAC SE, IAC SB, IAC WILL as data
        << bytes({0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0xFA, 0xFF, 0xFF, 0xFB});
    QTest::newRow("ends in 0xFF") << bytes({'C', 0xFF}) << bytes({'C', 0xFF, 0xFF});
}

// Out escaped, and back in whole whichever way the wire is cut into pieces.
void TestRemote::escaping() {
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, wire);
    QCOMPARE(Telnet::escaped(data), wire);
    for (qsizetype cut = 0; cut <= wire.size(); ++cut) {
        Telnet::Decoder decoder;
        QByteArray back = decoder.feed(wire.left(cut)).data;
        back += decoder.feed(wire.mid(cut)).data;
        QCOMPARE(back, data);
    }
}

void TestRemote::commandsBetweenData_data() {
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("negotiations");
    QTest::addColumn<QByteArray>("subnegotiation");
    QTest::newRow("agreement between data")
        << QByteArray("ab") + Telnet::negotiation(Telnet::Do, Telnet::ComPort) + "cd"
        << QByteArray("abcd") << 1 << QByteArray();
    QTest::newRow("speed answer with 0xFF in it")
        << bytes({'x', 0xFF, 0xFA, 44, 101, 0, 0x1E, 0x84, 0xFF, 0xFF, 0xFF, 0xF0, 'y'})
        << QByteArray("xy") << 0 << bytes({44, 101, 0, 0x1E, 0x84, 0xFF});
    QTest::newRow("no-operation dropped")
        << bytes({'a', 0xFF, 0xF1, 'b'}) << QByteArray("ab") << 0 << QByteArray();
}

void TestRemote::commandsBetweenData() {
    QFETCH(QByteArray, wire);
    QFETCH(QByteArray, data);
    QFETCH(int, negotiations);
    QFETCH(QByteArray, subnegotiation);
    for (qsizetype cut = 0; cut <= wire.size(); ++cut) {
        Telnet::Decoder decoder;
        const Telnet::Received first = decoder.feed(wire.left(cut));
        const Telnet::Received second = decoder.feed(wire.mid(cut));
        QCOMPARE(first.data + second.data, data);
        QCOMPARE(first.negotiations.size() + second.negotiations.size(), negotiations);
        const auto subs = first.subnegotiations + second.subnegotiations;
        QCOMPARE(subs.size(), subnegotiation.isEmpty() ? 0 : 1);
        if (!subnegotiation.isEmpty())
            QCOMPARE(subs.first(), subnegotiation);
    }
}

void TestRemote::refusedUrl_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("named");
    const QString image = m_dir.filePath("any.img");
    QTest::newRow("flash, port 0")
        << QStringList{"flash", "-p", "socket://h:0", image} << QByteArray("'socket://h:0'");
    QTest::newRow("flash, second of two")
        << QStringList{"flash", "-p", "rfc2217://h:1", "-p", "rfc2217://h", image}
        << QByteArray("'rfc2217://h'");
    QTest::newRow("mac, unknown scheme")
        << QStringList{"mac", "-p", "tcp://h:1"} << QByteArray("'tcp://h:1'");
    QTest::newRow("monitor, empty host")
        << QStringList{"monitor", "-p", "rfc2217://:4000"} << QByteArray("'rfc2217://:4000'");
    QTest::newRow("raw port asked for another speed")
        << QStringList{"flash", "-p", "socket://127.0.0.1:4000", "-b", "921600", image}
        << QByteArray("rfc2217://");
}

void TestRemote::refusedUrl() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, named);
    const CliRun run = runCli(arguments);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(named), run.err);
}

void TestRemote::refusedConnection() {
    const int port = freeLoopbackPort();
    QElapsedTimer clock;
    clock.start();
    const CliRun run = runCli({"mac", "-p", QString("rfc2217://127.0.0.1:%1").arg(port)});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QString("127.0.0.1:%1").arg(port).toUtf8()), run.out + run.err);
    QVERIFY(clock.elapsed() < 5000);
}

void TestRemote::liveDownload_data() {
    QTest::addColumn<bool>("raw");
    QTest::addColumn<QString>("speed");
    QTest::newRow("RFC 2217 at 2000000") << false << "2000000";
    QTest::newRow("raw TCP at the console speed") << true << "115200";
}

void TestRemote::liveDownload() {
    QFETCH(bool, raw);
    QFETCH(QString, speed);
    if (const QString reason = Ser2Net::missingReason(); !reason.isEmpty())
        QSKIP(qPrintable(reason));
    const QByteArray image = awkwardImage(64 * 1024);
    const QString path = writeImage("awkward.img", image);
    ChipSim chip;
    Ser2Net server;
    QVERIFY(startRemoteChip(chip, server, {"--bootloader"}));
    const QString url = raw ? server.rawUrl() : server.rfc2217Url();
    const CliRun run = runCli({"flash", "-p", url, "-b", speed, "--no-reset", path}, 30s);
    QVERIFY2(run.exitCode == 0, run.out + run.err);
    QVERIFY(chip.waitForEvent(QString("baud %1").arg(speed), kWait));
    QVERIFY2(chip.waitForEvent(
                 QString("image %1 bytes sha256 %2").arg(image.size()).arg(sha256(image)), kWait),
             qPrintable(chip.events().join('\n')));
}

// The soft reset, the MAC, the gain table, the erase and the image, all through the server.
void TestRemote::fullFlash() {
    if (const QString reason = Ser2Net::missingReason(); !reason.isEmpty())
        QSKIP(qPrintable(reason));
    const QByteArray image = awkwardImage(20 * 1024);
    const QString path = writeImage("firmware.fls", image);
    ChipSim chip;
    Ser2Net server;
    QVERIFY(startRemoteChip(chip, server, {"--console-interval", "100"}));
    const CliRun run = runCli({"flash", "-p", server.rfc2217Url(), "--gain-backup",
                               m_dir.filePath("gain-backup.txt"), path},
                              30s);
    QVERIFY2(run.exitCode == 0, run.out + run.err);
    QVERIFY2(run.out.contains("MAC:28-6D-CD-01-02-03"), run.out);
    QVERIFY(chip.waitForEvent("gain-write ", kWait));
    QVERIFY(chip.waitForEvent("erase secboot", kWait));
    QVERIFY(chip.waitForEvent(
        QString("image %1 bytes sha256 %2").arg(image.size()).arg(sha256(image)), kWait));
}

void TestRemote::monitor_data() {
    QTest::addColumn<bool>("raw");
    QTest::newRow("RFC 2217") << false;
    QTest::newRow("raw TCP") << true;
}

// What is typed reaches the chip and its answer comes back.
void TestRemote::monitor() {
    QFETCH(bool, raw);
    if (const QString reason = Ser2Net::missingReason(); !reason.isEmpty())
        QSKIP(qPrintable(reason));
    ChipSim chip;
    Ser2Net server;
    QVERIFY(startRemoteChip(chip, server, {"--console-interval", "100000"}));
    QProcess monitor;
    monitor.start(CLI_PATH, {"monitor", "-p", raw ? server.rawUrl() : server.rfc2217Url(),
                             "--until", "+OK", "--exit-after", "5"});
    QVERIFY(monitor.waitForStarted());
    monitor.write("AT+VER\n");
    monitor.closeWriteChannel();
    QVERIFY(monitor.waitForFinished(int(std::chrono::milliseconds(kWait).count())));
    const QByteArray out = monitor.readAllStandardOutput();
    QVERIFY2(monitor.exitCode() == 0, out + monitor.readAllStandardError());
    QVERIFY2(out.contains("+OK=1.0.0"), out);
    QVERIFY(chip.waitForEvent("at AT+VER", kWait));
}

// The server gone half-way: the flash fails, and says so, within the usual waits.
void TestRemote::serverKilledMidTransfer() {
    if (const QString reason = Ser2Net::missingReason(); !reason.isEmpty())
        QSKIP(qPrintable(reason));
    const QString report = m_dir.filePath("killed.jsonl");
    ChipSim chip;
    Ser2Net server;
    QProcess flash;
    QVERIFY(flashUnderWay(chip, server, flash, "big.img", report));
    server.kill();
    QVERIFY(flash.waitForFinished(30000));
    const QByteArray out = flash.readAllStandardOutput() + flash.readAllStandardError();
    QCOMPARE(flash.exitCode(), 1);
    QVERIFY2(!out.contains("success!"), out);
    QFile lines(report);
    QVERIFY(lines.open(QIODevice::ReadOnly));
    const QByteArray written = lines.readAll();
    QVERIFY2(written.contains("\"outcome\":\"failed\""), written);
    QVERIFY2(written.contains(server.rfc2217Url().toUtf8()), written);
}

// The jig's board is swapped: the first board, flashed, is taken out (its line ends) and the
// next one is put in. Each is flashed once. As the README asks of a jig, the empty jig leaves the
// line silent for longer than the station's 2 s of quiet; it is also longer than a connect the
// server keeps dropping is tried (3 s), else the station could meet the new board on its first
// connect and take it for the old one still sending.
void TestRemote::stationFlashesEachBoardOnce() {
    if (const QString reason = Ser2Net::missingReason(); !reason.isEmpty())
        QSKIP(qPrintable(reason));
    const QString path = writeImage("station.img", awkwardImage(8 * 1024));
    const QString jig = m_dir.filePath("jig");
    auto first = std::make_unique<ChipSim>();
    ChipSim second;
    QVERIFY(first->start({"--bootloader"}));
    QVERIFY(second.start({"--bootloader"}));
    QFile::remove(jig);
    QVERIFY(QFile::link(first->portName(), jig));
    Ser2Net server;
    QVERIFY2(server.start(jig), qPrintable(server.error()));
    QProcess station;
    station.start(CLI_PATH, {"station", "--ports", server.rfc2217Url(), "--no-reset", path});
    QByteArray out;
    const auto successes = [&](int count) {
        return QTest::qWaitFor(
            [&] {
                out += station.readAllStandardOutput();
                return out.count(": success") >= count;
            },
            30000);
    };
    QVERIFY2(successes(1), out);
    QVERIFY(out.contains(server.rfc2217Url().toUtf8() + ": success"));

    // The station holds the line again, waiting for the next board, when the first is taken out.
    QVERIFY(first->waitForEvent("image ", kWait));
    QVERIFY(first->waitForEvent("host closed", kWait));
    QVERIFY(first->waitForEvent("host open", kWait));
    QVERIFY(QFile::remove(jig));
    first.reset();
    QTest::qWait(int(std::chrono::milliseconds(kJigEmpty).count()));
    QVERIFY(QFile::link(second.portName(), jig));
    QVERIFY2(successes(2), out);
    QVERIFY(second.waitForEvent("image ", kWait));
    QVERIFY(interrupt(station));
    QVERIFY(station.waitForFinished(10000));
    out += station.readAllStandardOutput();
    QCOMPARE(station.exitCode(), 130);
    QCOMPARE(out.count(": success"), 2);
}

void TestRemote::sameRecordsAsLocal_data() {
    QTest::addColumn<QStringList>("chipOptions");
    QTest::addColumn<QStringList>("arguments"); // PORT and FILE stand for the port and record
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("raw");
    QTest::addColumn<bool>("trace");
    const QString image = writeImage("records.img", awkwardImage(16 * 1024));
    const QStringList flash{"flash",      "-p",      "PORT", "-b", "2000000",
                            "--no-reset", "--trace", "FILE", image};
    const QStringList monitor{"monitor",      "-p", "PORT",      "--until", "+OK",
                              "--exit-after", "5",  "--raw-log", "FILE"};
    const QStringList quietConsole{"--console-interval", "100000"};
    QTest::newRow("trace of a download, RFC 2217")
        << QStringList{"--bootloader"} << flash << QByteArray() << false << true;
    QTest::newRow("raw log of the monitor, RFC 2217")
        << quietConsole << monitor << QByteArray("AT+VER\n") << false << false;
    QTest::newRow("raw log of the monitor, raw TCP")
        << quietConsole << monitor << QByteArray("AT+VER\n") << true << false;
}

// The same run on the same kind of chip, once on its own pseudo-terminal and once through the
// server, records the same things.
void TestRemote::sameRecordsAsLocal() {
    QFETCH(QStringList, chipOptions);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(bool, raw);
    QFETCH(bool, trace);
    if (const QString reason = Ser2Net::missingReason(); !reason.isEmpty())
        QSKIP(qPrintable(reason));
    QByteArray records[2];
    for (const bool remote : {false, true}) {
        ChipSim chip;
        Ser2Net server;
        QVERIFY(remote ? startRemoteChip(chip, server, chipOptions) : chip.start(chipOptions));
        const QString port =
            !remote ? chip.portName() : (raw ? server.rawUrl() : server.rfc2217Url());
        const QString file =
            m_dir.filePath(QString("%1-%2").arg(QTest::currentDataTag()).arg(remote));
        QStringList filled = arguments;
        filled.replaceInStrings(QRegularExpression("^PORT$"), port);
        filled.replaceInStrings(QRegularExpression("^FILE$"), file);
        QCOMPARE(runWithInput(filled, input), 0);
        records[remote] = readFile(file);
        QVERIFY(!records[remote].isEmpty());
    }
    if (!trace) {
        QCOMPARE(records[1], records[0]);
        return;
    }
    // The program ends as soon as the run does: the console it would reopen afterwards may or
    // may not be reached, on either kind of line, so the records end with the run's close.
    const TraceContent local = traceContent(untilClosed(records[0]));
    const TraceContent remote = traceContent(untilClosed(records[1]));
    QVERIFY2(remote.events == local.events,
             qPrintable(remote.events.join('\n') + "\n---\n" + local.events.join('\n')));
    QCOMPARE(remote.sent, local.sent);
    QCOMPARE(remote.received, local.received);
}

// Each slower speed is set on the server's port and confirmed before the chip is spoken to
// at it; the report and the ledger name the board by its URL, without the password.
void TestRemote::fallbackThroughServer() {
    if (const QString reason = Ser2Net::missingReason(); !reason.isEmpty())
        QSKIP(qPrintable(reason));
    const QByteArray image = awkwardImage(24 * 1024);
    const QString path = writeImage("fallback.fls", image);
    const QString report = m_dir.filePath("fallback.json");
    const QString ledger = m_dir.filePath("fallback.sqlite");
    const QString trace = m_dir.filePath("fallback.trace");
    ChipSim chip;
    Ser2Net server;
    QVERIFY(startRemoteChip(chip, server,
                            {"--max-baud", "921600", "--seed", "7", "--console-interval", "100"}));
    const QString url = server.rfc2217Url();
    const QString withPassword = QString(url).replace("//", QString("//") + kUserInfo);
    const QString shown = QString(url).replace("//", "//tester@");
    const CliRun run =
        runCli({"flash", "-p", withPassword, "--sync-timeout", "3", "--no-reset", "--fallback",
                "--keep-gain", "--report", report, "--ledger", ledger, "--trace", trace, path},
               60s);
    QVERIFY2(run.exitCode == 0, run.out + run.err);
    QVERIFY2(run.err.contains("Retry at 921600 baud ..."), run.err);
    const QStringList events = traceContent(readFile(trace)).events;
    qsizetype at = 0;
    for (const int speed : {2000000, 1000000, 921600}) {
        QVERIFY2(chip.waitForEvent(QString("baud %1").arg(speed), kWait),
                 qPrintable(chip.events().join('\n')));
        at = events.indexOf(QString("baud %1").arg(speed), at);
        QVERIFY2(at >= 0, qPrintable(events.join('\n')));
    }
    QVERIFY(chip.waitForEvent(
        QString("image %1 bytes sha256 %2").arg(image.size()).arg(sha256(image)), kWait));
    const QByteArray line = readFile(report);
    QVERIFY2(!line.contains("secret") && !run.out.contains("secret"), line + run.out);
    const QJsonObject fields = QJsonDocument::fromJson(line).object();
    QCOMPARE(fields.value("port").toString(), shown);
    QCOMPARE(fields.value("speed").toInt(), 921600);
    QCOMPARE(fields.value("tries").toInt(), 3);
    const QList<BoardRecord> rows = Ledger(LedgerUrl::sqlite(ledger)).attempts();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().port, shown);
}

void TestRemote::interrupted_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("Ctrl-C") << int(SIGINT) << 130;
    QTest::newRow("SIGTERM") << int(SIGTERM) << 143;
}

// A signal ends a remote transfer as a local one: the chip is told, the run says so last, and
// the report holds no success.
void TestRemote::interrupted() {
    QFETCH(int, signal);
    QFETCH(int, exitCode);
    if (const QString reason = Ser2Net::missingReason(); !reason.isEmpty())
        QSKIP(qPrintable(reason));
    const QString path = writeImage("interrupted.img", awkwardImage(256 * 1024));
    const QString report = m_dir.filePath(QString("%1.json").arg(QTest::currentDataTag()));
    ChipSim chip;
    Ser2Net server;
    QVERIFY(startRemoteChip(chip, server, {"--bootloader", "--pace"}));
    QProcess flash;
    flash.start(CLI_PATH, {"flash", "-p", server.rfc2217Url(), "-b", "115200", "--no-reset",
                           "--report", report, path});
    QVERIFY(chip.waitForEvent("block 2", kWait));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(interrupt(flash, signal));
    QVERIFY(flash.waitForFinished(5000));
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(flash.exitStatus(), QProcess::NormalExit);
    QCOMPARE(flash.exitCode(), exitCode);
    const QByteArray err = flash.readAllStandardError();
    QVERIFY2(err.trimmed().split('\n').last().startsWith("Interrupted"), err);
    QVERIFY2(chip.waitForEvent("cancelled", kWait), qPrintable(chip.events().join('\n')));
    const QJsonObject fields = QJsonDocument::fromJson(readFile(report)).object();
    QCOMPARE(fields.value("outcome").toString(), QString("interrupted"));
}

// A server that stops answering, its connection left open: the flash fails within the waits
// of a silent chip, and never reports success.
void TestRemote::frozenServer() {
    if (const QString reason = Ser2Net::missingReason(); !reason.isEmpty())
        QSKIP(qPrintable(reason));
    const QString report = m_dir.filePath("frozen.json");
    ChipSim chip;
    Ser2Net server;
    QProcess flash;
    QVERIFY(flashUnderWay(chip, server, flash, "frozen.img", report));
    QVERIFY(server.freeze());
    const bool ended = flash.waitForFinished(90000);
    server.thaw();
    QVERIFY2(ended, "the flash still waits on the frozen server");
    const QByteArray out = flash.readAllStandardOutput() + flash.readAllStandardError();
    QCOMPARE(flash.exitCode(), 1);
    QVERIFY2(!out.contains("success!"), out);
    const QJsonObject fields = QJsonDocument::fromJson(readFile(report)).object();
    QCOMPARE(fields.value("outcome").toString(), QString("failed"));
    QCOMPARE(fields.value("port").toString(), server.rfc2217Url());
}

// A name that resolves to nothing fails as a refused port does: at once, naming host and port.
void TestRemote::unknownHost() {
    QElapsedTimer clock;
    clock.start();
    const CliRun run = runCli({"mac", "-p", "rfc2217://board.invalid:4000"});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains("board.invalid:4000"), run.out + run.err);
    QVERIFY(clock.elapsed() < 5000);
}

// A name server that never answers: the lookup is given up within the connect time-out (3 s)
// rather than the resolver's own retries. The flasher runs where the system's name server is
// a silent socket of this test, which takes a mount namespace of its own (root).
void TestRemote::hangingNameService() {
    if (QStandardPaths::findExecutable("unshare").isEmpty())
        QSKIP("unshare (util-linux) is not installed");
    const SilentNameServer silent;
    if (::geteuid() != 0 || !silent.isListening())
        QSKIP("needs root and a free port 53 on 127.0.0.1 for a silent name server");
    const QString resolver = m_dir.filePath("resolv.conf");
    QVERIFY(writeFile(resolver, "nameserver 127.0.0.1\noptions timeout:30 attempts:1\n"));
    QElapsedTimer clock;
    clock.start();
    const CliRun run =
        runProgram("unshare",
                   {"-m", "sh", "-c",
                    QString("mount --bind %1 /etc/resolv.conf || exit 99; exec %2 mac -p "
                            "rfc2217://board.invalid:4000")
                        .arg(resolver, CLI_PATH)},
                   20s);
    if (run.exitCode == 99)
        QSKIP("no mount namespace here to give the flasher a silent name server");
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains("board.invalid:4000"), run.out + run.err);
    QVERIFY2(run.err.contains("within 3000 ms"), run.out + run.err);
    // The resolver alone would wait 30 s; the start of the programs takes some of the rest.
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(silent.wasAsked(), "the name server was never asked");
}

QTEST_GUILESS_MAIN(TestRemote)
#include "tst_remote.moc"
