// The production line: several boards flashed by one tarnwell-cli, and the station that
// flashes each board as its port appears, all against simulated chips on real ptys.
#include "ChipSim.h"
#include "CliRun.h"
#include "PtyPair.h"
#include "TestFiles.h"
#include "production/Station.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

namespace {
constexpr auto kWait = 20s;
const int kWaitMs = int(std::chrono::milliseconds(kWait).count());

// Each report line as an object; an empty list when any line is not one.
QList<QJsonObject> reportLines(const QByteArray& text) {
    // One bad line empties the whole result, so the callers' checks on the number of records fail
    // as well.
    QList<QJsonObject> objects;
    for (const QByteArray& line : text.split('\n')) {
        // Lines end with a newline, so split() gives an empty last piece; that is no record.
        if (line.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return {};
        objects.append(document.object());
    }
    return objects;
}

// The first record of the port; without one, an empty object, whose values compare unequal to the
// expected texts.
QJsonObject reportOf(const QList<QJsonObject>& lines, const QString& port) {
    for (const QJsonObject& line : lines) {
        if (line.value("port").toString() == port)
            return line;
    }
    return {};
}

// Gathers a running process's output until it holds `count` times `text`.
bool waitForOutput(QProcess& process, QByteArray& gathered, const QByteArray& text, int count = 1) {
    // `gathered` belongs to the caller and keeps what earlier calls read, so text seen before
    // counts too. To wait for a second result of the same port the caller asks for 2: with 1 the
    // first result would satisfy it at once.
    return QTest::qWaitFor(
        [&] {
            gathered += process.readAllStandardOutput();
            return gathered.count(text) >= count;
        },
        kWaitMs);
}
} // namespace

// The tests share one image, written once by initTestCase; chips and link folders are made per
// test, so no board is carried over from one test to the next.
class TestProduction : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void failingBoardsTouchNoOther_data();
    void failingBoardsTouchNoOther();
    void reportWriteFailures_data();
    void reportWriteFailures();
    void stationFlashesEachBoardAsItAppears();
    void stationWaitsForABusyPort();
    void imageChangedOnDiskBetweenBoards_data();
    void imageChangedOnDiskBetweenBoards();
    void usageErrors_data();
    void usageErrors();
    void stationOwnFilesRefused_data();
    void stationOwnFilesRefused();
    void onlyTerminalsArePorts_data();
    void onlyTerminalsArePorts();

private:
    QTemporaryDir m_dir;
    QString m_imagePath;
    QByteArray m_image;
    QString m_imageSha256;
};

void TestProduction::initTestCase() {
    QVERIFY(m_dir.isValid());
    // An odd length: with blocks of any even size the last one is partly filled, so the end of the
    // image is tested too.
    m_image = randomImage(200'003);
    m_imagePath = m_dir.filePath("firmware.img");
    QVERIFY(writeFile(m_imagePath, m_image));
    m_imageSha256 = QCryptographicHash::hash(m_image, QCryptographicHash::Sha256).toHex();
    // Two more names for the image, one symbolic and one hard link; usageErrors passes them as
    // outputs and expects them to be recognised.
    QVERIFY(QFile::link(m_imagePath, m_dir.filePath("image-link.img")));
    QCOMPARE(::link(QFile::encodeName(m_imagePath).constData(),
                    QFile::encodeName(m_dir.filePath("image-hard.img")).constData()),
             0);
}

void TestProduction::failingBoardsTouchNoOther_data() {
    QTest::addColumn<bool>("reportOnStandardOutput");
    QTest::newRow("report file") << false;
    // The JSON lines alone on standard output; what people read moves to standard error.
    QTest::newRow("report on standard output") << true;
}

void TestProduction::failingBoardsTouchNoOther() {
    QFETCH(bool, reportOnStandardOutput);
    const QString received = m_dir.filePath("received.img");
    const QString reportPath = m_dir.filePath("report.jsonl");
    // Starts without a report, so that the records counted below are those of this run.
    QFile::remove(reportPath);
    ChipSim good;
    ChipSim refusing;
    ChipSim vanishing;
    // One healthy chip and two that fail differently: one keeps refusing, the other goes away
    // during the transfer.
    QVERIFY(good.start({"--bootloader", "--image-out", received}));
    QVERIFY(refusing.start({"--bootloader", "--nak-forever", "1"}));
    QVERIFY(vanishing.start({"--bootloader", "--vanish-at-block", "3"}));

    // The healthy board is named between the failing ones, so it is tested with a failure on
    // either side.
    const CliRun run = runCli({"flash", "-p", refusing.portName(), "-p", good.portName(), "-p",
                               vanishing.portName(), "--sync-timeout", "5", "--no-reset",
                               "--report", reportOnStandardOutput ? "-" : reportPath, m_imagePath},
                              kWait);
    // One failed board is enough for exit code 1, though another passed.
    QVERIFY2(run.exitCode == 1, run.out + run.err);
    QCOMPARE(readFile(received), m_image);

    const QByteArray shown = reportOnStandardOutput ? run.err : run.out;
    const QString refused =
        refusing.portName() + " failed: download \"" + m_imagePath + "\" file fail!";
    // The port is named twice: once as the board's label and once inside the error itself.
    const QString gone = vanishing.portName() + " failed: OFFline Serial " + vanishing.portName();
    // The summary is at the end; a failure shows that part, which QtTest would cut off.
    QVERIFY2(shown.contains(refused.toUtf8()) && shown.contains(gone.toUtf8()), shown.right(1500));
    QVERIFY2(shown.contains("1 of 3 boards flashed."), shown.right(1500));

    // In the second row the whole of standard output must parse, so a stray line for people would
    // empty the list and fail the count.
    const QList<QJsonObject> lines =
        reportLines(reportOnStandardOutput ? run.out : readFile(reportPath));
    QCOMPARE(lines.size(), 3);
    for (const QJsonObject& line : lines) {
        QCOMPARE(line.value("sha256").toString(), m_imageSha256);
        QCOMPARE(line.value("size").toInteger(), m_image.size());
        QVERIFY(line.value("seconds").toDouble() > 0);
        // With a report the live download reads the MAC before the switch, so even the boards
        // that failed later are known.
        QCOMPARE(line.value("stage").toString(), "secure-boot");
        QCOMPARE(line.value("mac").toString(), "286DCD010203");
    }
    QCOMPARE(reportOf(lines, good.portName()).value("outcome").toString(), "success");
    // A missing key gives Undefined, not Null, so the record has to carry an explicit null error.
    QVERIFY(reportOf(lines, good.portName()).value("error").isNull());
    QCOMPARE(reportOf(lines, refusing.portName()).value("outcome").toString(), "failed");
    QVERIFY(reportOf(lines, vanishing.portName()).value("error").toString().contains("OFFline"));
}

void TestProduction::reportWriteFailures_data() {
    QTest::addColumn<int>("boards");
    QTest::newRow("one board") << 1;
    QTest::newRow("two boards") << 2;
}

// A report line that cannot be written is an error of its own: said, exit 1, and every board
// is flashed all the same.
void TestProduction::reportWriteFailures() {
    QFETCH(int, boards);
    std::vector<std::unique_ptr<ChipSim>> chips;
    // /dev/full opens normally and fails each write with ENOSPC, so the error comes when a record
    // is written, not when the report is opened.
    QStringList arguments{"flash", "--sync-timeout", "5", "--no-reset", "--report", "/dev/full"};
    for (int i = 0; i < boards; ++i) {
        // Held by pointer so that growing the vector does not move a running chip.
        chips.push_back(std::make_unique<ChipSim>());
        const QString received = m_dir.filePath(QString("full-disk-%1.img").arg(i));
        QFile::remove(received);
        QVERIFY(chips.back()->start({"--bootloader", "--image-out", received}));
        arguments << "-p" << chips.back()->portName();
    }
    const CliRun run = runCli(arguments + QStringList{m_imagePath}, kWait);
    QVERIFY2(run.exitCode == 1, run.out + run.err);
    for (int i = 0; i < boards; ++i) {
        // Each board has a file of its own, full-disk-0.img and so on, so one that was skipped
        // cannot pass on another's bytes.
        QCOMPARE(readFile(m_dir.filePath(QString("full-disk-%1.img").arg(i))), m_image);
        // The message is expected per board, naming its port, and carries the system's reason.
        const QString said = "Cannot write the report line of " + chips.at(i)->portName() +
                             " to /dev/full: No space left";
        QVERIFY2(run.err.contains(said.toUtf8()), run.err);
    }
}

void TestProduction::stationFlashesEachBoardAsItAppears() {
    // The folder stands in for /dev: making a link plugs a board in, removing the link unplugs it,
    // while the simulated chip itself runs on.
    QTemporaryDir links;
    QVERIFY(links.isValid());
    const QString reportPath = m_dir.filePath("station.jsonl");
    QFile::remove(reportPath);
    // The slow chip's transfer lasts many seconds: the others come and go meanwhile. The
    // replacement is a new board plugged in where the first fast one was, on the same path.
    ChipSim slow;
    ChipSim fast;
    ChipSim other;
    ChipSim replacement;
    QVERIFY(slow.start({"--bootloader", "--pace"}));
    for (ChipSim* chip : {&fast, &other, &replacement})
        QVERIFY(chip->start({"--bootloader"}));
    QProcess station;
    station.start(QStringLiteral(CLI_PATH),
                  {"station", "--ports", links.filePath("board*"), "-b", "115200", "--sync-timeout",
                   "5", "--no-reset", "--report", reportPath, m_imagePath});
    QByteArray notes;
    // Standard error gets its own buffer, apart from `results`, as the notes on progress and the
    // results are checked separately.
    const auto waitForNote = [&](const QByteArray& note) {
        return QTest::qWaitFor(
            [&] {
                notes += station.readAllStandardError();
                return notes.contains(note);
            },
            kWaitMs);
    };
    // From here on a new link is a board that appears, not one that was there at the start.
    QVERIFY(waitForNote("Waiting for boards"));

    const QString slowLink = links.filePath("boardA");
    const QString fastLink = links.filePath("boardB");
    const QString otherLink = links.filePath("boardC");
    QVERIFY(QFile::link(slow.portName(), slowLink));
    // The slow board must be in mid-transfer before the others come, or the check that they
    // overtake it would prove nothing.
    QVERIFY(slow.waitForEvent("block 2", kWait));
    QByteArray results;
    QVERIFY(QFile::link(fast.portName(), fastLink));
    QVERIFY2(waitForOutput(station, results, fastLink.toUtf8() + ": success"), results);
    // A change in the folder while the flashed board stays does not flash it again.
    QVERIFY(QFile::link(other.portName(), otherLink));
    QVERIFY2(waitForOutput(station, results, otherLink.toUtf8() + ": success"), results);
    // No result of the slow board yet: the others were flashed beside it, not after it.
    QVERIFY2(!results.contains(slowLink.toUtf8()), results);

    QVERIFY(QFile::remove(fastLink));
    // The link may return only after the removal was noticed. Otherwise the station could see the
    // same path before and after and take the replacement for the board already flashed.
    QVERIFY(waitForNote(fastLink.toUtf8() + ": removed"));
    QVERIFY(QFile::link(replacement.portName(), fastLink));
    // Two successes on one path: the first board's, already in `results`, and the replacement's.
    QVERIFY2(waitForOutput(station, results, fastLink.toUtf8() + ": success", 2), results);
    QVERIFY2(!results.contains(slowLink.toUtf8()), results);

    // The slow board is still being flashed, so the signal cuts off a running transfer.
    QVERIFY(interrupt(station));
    QVERIFY(station.waitForFinished(kWaitMs));
    QCOMPARE(station.exitStatus(), QProcess::NormalExit);
    // 128 plus 2, the number of SIGINT: the usual code for a run ended by Ctrl-C.
    QCOMPARE(station.exitCode(), 130);
    results += station.readAllStandardOutput();
    notes += station.readAllStandardError();
    QVERIFY2(results.contains(slowLink.toUtf8() + ": interrupted"), results);
    // The simulated chips share one MAC: one board, passed three times and interrupted once,
    // which says nothing of it.
    QVERIFY2(results.contains("Station: 1 board flashed, 0 failed, 1 interrupted; 1 board, 4 "
                              "attempts, first-pass yield 100.0 %"),
             results);
    // Under a minute there is no rate per hour, only the time.
    QVERIFY2(QRegularExpression(R"(first-pass yield 100\.0 % in [0-9]+\.[0-9] s\.\n)")
                 .match(results)
                 .hasMatch(),
             results);
    QVERIFY2(!results.contains("per hour"), results);
    // The interruption reaches the chip as a cancelled transfer, not just as silence on the line.
    QVERIFY2(slow.waitForEvent("cancelled", kWait), qPrintable(slow.events().join('\n')));
    // The first board and its replacement make two; the change in the folder caused by boardC must
    // not add a third.
    QCOMPARE(notes.count(fastLink.toUtf8() + ": flashing"), 2);
    QCOMPARE(results.count(fastLink.toUtf8() + ":"), 2);
    for (ChipSim* chip : {&fast, &other, &replacement})
        QCOMPARE(chip->events().filter(QRegularExpression("^image ")).size(), 1);
    // Four records: boardA interrupted, boardB twice and boardC once.
    QCOMPARE(reportLines(readFile(reportPath)).size(), 4);
}

// A port another program holds is said busy once and tried again; freed, its board is flashed
// and is the only record: no failure counted.
void TestProduction::stationWaitsForABusyPort() {
    QTemporaryDir links;
    QVERIFY(links.isValid());
    const QString reportPath = m_dir.filePath("busy.jsonl");
    QFile::remove(reportPath);
    ChipSim chip;
    QVERIFY(chip.start({"--bootloader"}));
    const QString link = links.filePath("boardA");
    QVERIFY(QFile::link(chip.portName(), link));
    // Opened ahead of the station, so the first attempt is sure to find the port held.
    QSerialPort holder(link);
    QVERIFY2(holder.open(QIODevice::ReadWrite), qPrintable(holder.errorString()));
    QProcess station;
    station.start(QStringLiteral(CLI_PATH),
                  {"station", "--ports", links.filePath("board*"), "-b", "115200", "--no-reset",
                   "--report", reportPath, m_imagePath});
    QByteArray notes;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     notes += station.readAllStandardError();
                     return notes.contains(link.toUtf8() + ": busy, trying again until it is free");
                 },
                 kWaitMs),
             notes);
    // Freed only after the busy note, so the success that follows comes from a later attempt.
    holder.close();
    QByteArray results;
    QVERIFY2(waitForOutput(station, results, link.toUtf8() + ": success"), results);
    QVERIFY(interrupt(station));
    QVERIFY(station.waitForFinished(kWaitMs));
    QCOMPARE(station.exitCode(), 130);
    results += station.readAllStandardOutput();
    notes += station.readAllStandardError();
    QVERIFY2(results.contains("Station: 1 board flashed, 0 failed"), results);
    // The retries are silent: one note, however often the port was tried.
    QCOMPARE(notes.count(": busy"), 1);
    QCOMPARE(results.count(link.toUtf8() + ":"), 1);
    const QList<QJsonObject> lines = reportLines(readFile(reportPath));
    // The attempts that found the port held leave no record.
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first().value("outcome").toString(), QString("success"));
}

void TestProduction::imageChangedOnDiskBetweenBoards_data() {
    QTest::addColumn<QByteArray>("replacement"); // empty: the file is removed
    // Differs in length as well as content, so a mix of old size and new bytes would show too.
    QTest::newRow("other bytes") << randomImage(50'001);
    QTest::newRow("removed") << QByteArray();
}

// The run reads the image once: a board plugged in after the file changed still gets the bytes
// its record names, not whatever the file holds by then.
void TestProduction::imageChangedOnDiskBetweenBoards() {
    QFETCH(QByteArray, replacement);
    QTemporaryDir links;
    QVERIFY(links.isValid());
    // Lies in the watched folder but does not match board*, as is true of the report and the
    // received files.
    const QString imagePath = links.filePath("changing.img");
    QVERIFY(writeFile(imagePath, m_image));
    const QString reportPath = links.filePath("report.jsonl");
    ChipSim first;
    ChipSim second;
    QVERIFY(first.start({"--bootloader", "--image-out", links.filePath("first.bin")}));
    QVERIFY(second.start({"--bootloader", "--image-out", links.filePath("second.bin")}));
    QProcess station;
    station.start(QStringLiteral(CLI_PATH),
                  {"station", "--ports", links.filePath("board*"), "-b", "115200", "--sync-timeout",
                   "5", "--no-reset", "--report", reportPath, imagePath});
    QByteArray results;
    // No wait for the station's first note: a board is flashed whether its link is there at the
    // start or comes later.
    QVERIFY(QFile::link(first.portName(), links.filePath("boardA")));
    // This success proves that the image has been read, so the file may change now.
    QVERIFY2(waitForOutput(station, results, ": success"), results);

    // Removed in both rows: "other bytes" then creates a new file under the old name.
    QVERIFY(QFile::remove(imagePath));
    if (!replacement.isEmpty())
        QVERIFY(writeFile(imagePath, replacement));
    QVERIFY(QFile::link(second.portName(), links.filePath("boardB")));
    QVERIFY2(waitForOutput(station, results, ": success", 2), results);
    QVERIFY(interrupt(station));
    QVERIFY(station.waitForFinished(kWaitMs));

    QCOMPARE(readFile(links.filePath("first.bin")), m_image);
    QCOMPARE(readFile(links.filePath("second.bin")), m_image);
    const QList<QJsonObject> lines = reportLines(readFile(reportPath));
    QCOMPARE(lines.size(), 2);
    // The second record must name the bytes that were sent, not the hash of the replacement.
    for (const QJsonObject& line : lines)
        QCOMPARE(line.value("sha256").toString(), m_imageSha256);
}

// QtTest calls this after initTestCase, so m_imagePath and the two links are there when the rows
// are built.
void TestProduction::usageErrors_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("reason");

    // No such device is needed: the arguments are refused before a port is opened.
    const QString port = QStringLiteral("/dev/ttyNONE");
    QTest::newRow("a port twice") << QStringList{"flash", "-p", port, "-p", port, m_imagePath}
                                  << QByteArray("'/dev/ttyNONE' given twice");
    QTest::newRow("station without ports")
        << QStringList{"station", m_imagePath} << QByteArray("--ports GLOB");
    QTest::newRow("station without image")
        << QStringList{"station", "--ports", "/dev/ttyUSB*"} << QByteArray("IMAGE");
    QTest::newRow("wildcard in the folder")
        << QStringList{"station", "--ports", "/dev/*/ttyUSB*", m_imagePath}
        << QByteArray("last part of the path");
    QTest::newRow("missing folder")
        << QStringList{"station", "--ports", "/no/such/folder/tty*", m_imagePath}
        << QByteArray("/no/such/folder does not exist");

    // A day has 86400 s, so 86401 is the first value over the limit.
    QTest::newRow("boot time-out beyond a day")
        << QStringList{"flash",          "-p",    port,       "--expect-boot", "ready",
                       "--boot-timeout", "86401", m_imagePath}
        << QByteArray("invalid boot time-out '86401': at most a day");
    QTest::newRow("fallback on a plain download")
        << QStringList{"flash", "-p", port, "--fallback", m_imagePath}
        << QByteArray("--fallback needs a chip restarted without hands: a .fls image or "
                      "--before reset");
    QTest::newRow("station fallback on a plain download")
        << QStringList{"station",  "--ports", "/dev/ttyNONE*", "--fallback",
                       "--before", "none",    m_imagePath}
        << QByteArray("--fallback needs a chip restarted");

    // An output over what the run reads or keeps, however it is spelled.
    const QString ledger = m_dir.filePath("ledger.sqlite");
    // The spool's place when no option names one: the current folder. The message gives it by its
    // bare name, whereas the output is absolute here.
    const QString spool = QDir::current().absoluteFilePath("tarnwell-spool.sqlite");
    const auto over = [](const QString& option, const QString& output, const QString& what,
                         const QString& kept) {
        // The four-text arg() fills its places in one pass, so a path holding "%1" stays as it is.
        // One result: --report '/tmp/a.img' is the image '/tmp/a.img'.
        return QString("%1 '%2' is %3 '%4'").arg(option, output, what, kept).toUtf8();
    };
    const QString viaLink = m_dir.filePath("image-link.img");
    const QString hardLink = m_dir.filePath("image-hard.img");
    const QString dotted = m_dir.path() + "/./firmware.img";
    // These tests make no such ledger file, so the clash must be found from the path alone, with
    // "/./" resolved.
    const QString ledgerDotted = m_dir.path() + "/./ledger.sqlite";
    QTest::newRow("report is the image")
        << QStringList{"flash", "-p", port, "--report", m_imagePath, m_imagePath}
        << over("--report", m_imagePath, "the image", m_imagePath);
    QTest::newRow("trace through a link to the image")
        << QStringList{"flash", "-p", port, "--trace", viaLink, m_imagePath}
        << over("--trace", viaLink, "the image", m_imagePath);
    // A hard link has no target to resolve: its path differs, and just the file behind it is the
    // same.
    QTest::newRow("station report as a hard link of the image")
        << QStringList{"station", "--ports", "/dev/ttyNONE*", "--report", hardLink, m_imagePath}
        << over("--report", hardLink, "the image", m_imagePath);
    QTest::newRow("report with ./ in its path")
        << QStringList{"flash", "-p", port, "--report", dotted, m_imagePath}
        << over("--report", dotted, "the image", m_imagePath);
    // The ledger is named with its "sqlite:" prefix here and without it in the CSV row; the
    // message shows the plain path both times.
    QTest::newRow("trace is the new SQLite ledger")
        << QStringList{"flash",   "-p",         port,       "--ledger", "sqlite:" + ledger,
                       "--trace", ledgerDotted, m_imagePath}
        << over("--trace", ledgerDotted, "the ledger", ledger);
    QTest::newRow("report is the spool")
        << QStringList{"flash", "-p", port, "--report", spool, m_imagePath}
        << over("--report", spool, "the spool", "tarnwell-spool.sqlite");
    QTest::newRow("console log of flash --monitor is the image")
        << QStringList{"flash", "-p", port, "--monitor", "--log", viaLink, m_imagePath}
        << over("--log", viaLink, "the image", m_imagePath);
    QTest::newRow("raw log of monitor is the spool")
        << QStringList{"monitor", "-p", port, "--raw-log", spool}
        << over("--raw-log", spool, "the spool", "tarnwell-spool.sqlite");
    QTest::newRow("CSV export over its ledger")
        << QStringList{"ledger", "export", "--ledger", ledger, "--csv", ledgerDotted}
        << over("--csv", ledgerDotted, "the ledger", ledger);
}

// Refused before any port is watched or opened.
void TestProduction::usageErrors() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, reason);

    const CliRun run = runCli(arguments);
    // 2 marks a usage error, apart from the 1 of a run in which a board failed.
    QVERIFY2(run.exitCode == 2, run.out + run.err);
    QVERIFY2(run.err.contains(reason), run.err);
    QVERIFY2(run.out.isEmpty(), run.out);
}

void TestProduction::stationOwnFilesRefused_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("reason");
    // "{line}" stands for a folder holding the image, where the report and the ledger would go.
    const QString report = "{line}/report.jsonl";
    const QString ledger = "{line}/ledger.sqlite";
    const QString image = "{line}/fw.img";
    // The pattern covers the image, the report and the ledger alike; the message names the image.
    QTest::newRow("every file in the ports' folder")
        << QStringList{"station", "--ports",  "{line}/*",         "--report",
                       report,    "--ledger", "sqlite:" + ledger, image}
        << "--ports '{line}/*' matches the image '{line}/fw.img': it would be flashed as a port";
    // The image lies outside the folder here, so just the report can match.
    QTest::newRow("the report")
        << QStringList{"station", "--ports", "{line}/*.jsonl", "--report", report, m_imagePath}
        << "--ports '{line}/*.jsonl' matches the report '{line}/report.jsonl'";
    QTest::newRow("the ledger, not made yet")
        << QStringList{"station",  "--ports",          "{line}/*.sqlite",
                       "--ledger", "sqlite:" + ledger, m_imagePath}
        << "--ports '{line}/*.sqlite' matches the ledger '{line}/ledger.sqlite'";
    // Beside a database in WAL mode SQLite keeps files ending in -wal and -shm. "l*-shm" misses
    // ledger.sqlite itself and matches such a companion.
    QTest::newRow("the ledger's shared memory")
        << QStringList{"station", "--ports", "{line}/l*-shm", "--ledger", ledger, m_imagePath}
        << "--ports '{line}/l*-shm' matches the ledger '{line}/ledger.sqlite-shm'";
    // The list is split at the comma and the blank after it dropped, so the second part is checked
    // as a pattern of its own.
    QTest::newRow("a glob after a URL")
        << QStringList{"station",  "--ports", "rfc2217://127.0.0.1:4000, {line}/ledger.sqlite-wal",
                       "--ledger", ledger,    m_imagePath}
        << "--ports '{line}/ledger.sqlite-wal' matches the ledger '{line}/ledger.sqlite-wal'";
}

// A glob that matches the station's own files would flash them and open and close the ledger's
// files under SQLite's locks: a usage error naming both, before any file is made.
void TestProduction::stationOwnFilesRefused() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, reason);
    QTemporaryDir place;
    QVERIFY(place.isValid());
    const QString line = place.filePath("line");
    QVERIFY(QDir().mkpath(line));
    QVERIFY(QFile::copy(m_imagePath, line + "/fw.img"));
    // Replaces inside an argument too, as in "sqlite:{line}/ledger.sqlite".
    for (QString& argument : arguments)
        argument.replace("{line}", line);
    const CliRun run = runCli(arguments);
    QVERIFY2(run.exitCode == 2, run.out + run.err);
    QVERIFY2(run.err.contains(reason.replace("{line}", line).toUtf8()), run.err);
    // Just the copied image is left: neither the report nor the ledger was created before the
    // refusal.
    QCOMPARE(QDir(line).entryList(QDir::Files), QStringList{"fw.img"});
}

void TestProduction::onlyTerminalsArePorts_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("isPort");
    QTest::newRow("link to a pseudo-terminal") << "pty" << true;
    QTest::newRow("link to a link to one") << "pty link" << true;
    QTest::newRow("regular file") << "file" << false;
    QTest::newRow("link to a regular file") << "file link" << false;
    QTest::newRow("pipe") << "fifo" << false;
    QTest::newRow("folder") << "folder" << false;
}

// What is no terminal is no port: never opened, so never "busy".
void TestProduction::onlyTerminalsArePorts() {
    QFETCH(QString, kind);
    QFETCH(bool, isPort);
    QTemporaryDir place;
    QVERIFY(place.isValid());
    const QString entry = place.filePath("board");
    PtyPair pty;
    QVERIFY(pty.isValid());
    // Each row puts its kind of entry at the same path, so what is listed depends on nothing but
    // the kind.
    if (kind == "pty")
        QVERIFY(QFile::link(pty.slavePath(), entry));
    else if (kind == "pty link")
        QVERIFY(QFile::link(pty.slavePath(), place.filePath("tty")) &&
                QFile::link(place.filePath("tty"), entry));
    else if (kind == "file")
        QVERIFY(writeFile(entry, "records"));
    else if (kind == "file link")
        QVERIFY(QFile::link(m_imagePath, entry));
    else if (kind == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(entry).constData(), 0600), 0);
    else
        QVERIFY(QDir().mkdir(entry));
    // "b*" matches `board` but not `tty`, the link in between in the "pty link" row, which could
    // otherwise be listed as well.
    const QStringList listed = Station::portsListed(place.filePath("b*"));
    // The list gives the entry's own path, not the terminal it leads to.
    QCOMPARE(listed, isPort ? QStringList{entry} : QStringList{});
}

QTEST_GUILESS_MAIN(TestProduction)
#include "tst_production.moc"
