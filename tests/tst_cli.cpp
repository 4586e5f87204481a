// tarnwell-cli as a script runs it: a child process against the simulated chip on a real pty.
#include "ChipSim.h"
#include "CliRun.h"
#include "PtyPair.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {

// One limit for every wait on a child process or on an event of the simulated chip. It only bounds
// a failing run: the waits end as soon as their condition holds.
constexpr auto kWait = 10s;
// The Qt waits take whole milliseconds as an int, so the limit is converted once here, 10 s
// becoming 10000. Deriving it from kWait keeps both kinds of wait equal when the limit changes.
const int kWaitMs = int(std::chrono::milliseconds(kWait).count());
// The help a usage error points to: the command's own ("tarnwell-cli gain write --help"), the
// tool's when no command or an unknown one was given.
QByteArray usageHint(const QStringList& arguments) {
    // These lists repeat the words the tool knows. A new command needs an entry here, or
    // badArguments will expect the tool's general hint for it instead of the command's own.
    static const QStringList commands{"ports", "flash", "station", "monitor", "mac",
                                      "erase", "gain",  "ledger",  "trace"};
    static const QStringList withSubcommands{"gain", "ledger", "trace"};
    static const QStringList subcommands{"read", "write",  "stats", "export",
                                         "show", "report", "sync",  "summary"};
    QString command = QStringLiteral("tarnwell-cli");
    // The emptiness test comes first because the "no command" row passes an empty list, on which
    // first() must not be called. A mistyped command such as "flsh" is not in the list, so the
    // hint stays at "tarnwell-cli --help".
    if (!arguments.isEmpty() && commands.contains(arguments.first())) {
        command += ' ' + arguments.first();
        // The second word counts only if it is a known sub-command. {"gain", "write", ...} gives
        // "tarnwell-cli gain write", while {"gain", "reed", ...} and {"gain", "-p", ...} stop at
        // "tarnwell-cli gain". The size test guards at(1).
        if (withSubcommands.contains(arguments.first()) && arguments.size() > 1 &&
            subcommands.contains(arguments.at(1)))
            command += ' ' + arguments.at(1);
    }
    return "Run '" + command.toUtf8() + " --help' for usage.";
}

// Trimming first drops the final line end, which would otherwise make the last piece empty. Empty
// input is fine too: split() still returns one empty piece, so constLast() has something to return
// and the caller sees an empty line.
QByteArray lastLine(const QByteArray& text) {
    return text.trimmed().split('\n').constLast();
}

} // namespace

// Qt Test calls initTestCase() first and then each private slot, running a slot once per row that
// its "_data" partner adds. The tests start the real executable, mostly through runCli(), and
// judge it from three sides: exit code, the two output streams, and the events ChipSim reports
// from the other end of the line. Exit code 2 stands for a command line that is refused, 1 for a
// run that fails.
class TestCli : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void flash_data();
    void flash();
    void flashFails_data();
    void flashFails();
    void liveDownloadRecords_data();
    void liveDownloadRecords();
    void refusedImagesReachNothing_data();
    void refusedImagesReachNothing();
    void unsupportedSpeedReachesNothing();
    void badArguments_data();
    void badArguments();
    void helpShowsDefaults_data();
    void helpShowsDefaults();
    void ports();
    void monitorEndsOnInterrupt();
    void monitorEndsWhenThePortVanishes();
    void interruptedFlashCancelsTransfer_data();
    void interruptedFlashCancelsTransfer();
    void chipCommands_data();
    void chipCommands();
    void chipCommandJson_data();
    void chipCommandJson();
    void answerAloneOnStandardOutput_data();
    void answerAloneOnStandardOutput();
    void relativePorts_data();
    void relativePorts();
    void quietOutput_data();
    void quietOutput();

private:
    // One folder serves all tests and is deleted with the test object. Files therefore outlive the
    // row that made them, which is why setup code accepts a file that already exists, and why a
    // test that needs a fresh file must remove the old one.
    QTemporaryDir m_dir;
    QString m_imagePath;
    // Kept in memory beside the file so that what the chip received can be compared byte for byte.
    // Its length also appears as the literal 200003 in rows of answerAloneOnStandardOutput and
    // quietOutput, so a change of size has to reach those too.
    QByteArray m_image;
};

void TestCli::initTestCase() {
    QVERIFY(m_dir.isValid());
    // Long enough that a paced transfer at 115200 baud runs for seconds; odd-sized so the last
    // block is padded.
    m_image = randomImage(200'003);
    m_imagePath = m_dir.filePath("firmware.img");
    QVERIFY(writeFile(m_imagePath, m_image));
}

// Both reset variants must end with exit code 0 and a complete image, so flash() makes the same
// checks for every row.
void TestCli::flash_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("imageName"); // empty: the usual one

    QTest::newRow("no reset") << QStringList{"--no-reset"} << QString();
    // A pty cannot pulse RTS: the failed reset is reported, yet the image is written.
    QTest::newRow("reset") << QStringList{} << QString();
    // Once read as a progress marker, which swallowed the result line.
    QTest::newRow("image name with a progress marker") << QStringList{"--no-reset"} << "Bar:7.img";
}

void TestCli::flash() {
    QFETCH(QStringList, options);
    QFETCH(QString, imageName);
    const QString image = imageName.isEmpty() ? m_imagePath : m_dir.filePath(imageName);
    // The usual image needs no copy. For a named one, QFile::copy() refuses to overwrite, so a
    // copy left by an earlier pass is accepted through the last condition.
    QVERIFY(image == m_imagePath || QFile::copy(m_imagePath, image) || QFile::exists(image));
    const QString received = m_dir.filePath("received.img");
    ChipSim chip;
    QVERIFY(chip.start({"--bootloader", "--image-out", received}));

    // The row's options go before the image, which stays the last argument. The short sync timeout
    // makes a chip that never answers fail the test early instead of using up the tool's default
    // of 60 seconds.
    const CliRun run = runCli(QStringList{"flash", "-p", chip.portName(), "--sync-timeout", "5"} +
                              options + QStringList{image});
    QVERIFY2(run.exitCode == 0, run.out + run.err);
    QVERIFY2(run.err.contains(QString("download \"%1\" file success!").arg(image).toUtf8()),
             run.err);
    // The result line follows the transfer.
    const qsizetype wrote =
        run.err.indexOf("\nWrote " + QByteArray::number(m_image.size()) + " bytes in ");
    // The search text starts with a line end, so the result must begin a line of its own. If it is
    // absent, wrote is -1 and the comparison fails, because the check above has already shown that
    // "file success!" is present at 0 or later.
    QVERIFY2(wrote > run.err.indexOf("file success!"), run.err);
    // A flash without --report has no answer to give, so standard output must stay empty for
    // scripts.
    QVERIFY2(run.out.isEmpty(), run.out);
    // The tool's exit does not say that the simulator has finished its side. Waiting for its image
    // event keeps the file from being read before it is complete.
    QVERIFY(chip.waitForEvent("image ", kWait));
    QFile file(received);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), m_image);
}

// An empty port or image means the working default, so each row spells out only what is broken in
// it.
void TestCli::flashFails_data() {
    QTest::addColumn<QStringList>("chipOptions");
    QTest::addColumn<QString>("port");  // empty: the chip's
    QTest::addColumn<QString>("image"); // empty: a good one
    QTest::addColumn<QByteArray>("message");

    QTest::newRow("failed transfer")
        << QStringList{"--nak-forever", "1"} << QString() << QString() << QByteArray("file fail!");
    // An absolute path in the system's temporary folder, outside m_dir, where no test creates
    // anything. The path itself is the expected message: the user must be told which file could
    // not be used.
    const QString missing = QDir::temp().filePath("tarnwell-no-such-image.img");
    QTest::newRow("missing image") << QStringList{} << QString() << missing << missing.toUtf8();
    QTest::newRow("missing port") << QStringList{} << QStringLiteral("/dev/ttyNONE") << QString()
                                  << QByteArray("ttyNONE");
}

void TestCli::flashFails() {
    QFETCH(QStringList, chipOptions);
    QFETCH(QString, port);
    QFETCH(QString, image);
    QFETCH(QByteArray, message);
    ChipSim chip;
    // The chip is started even for the row with a port that does not exist. That leaves the port
    // name as the only difference, and the chip's own port is simply not used there.
    QVERIFY(chip.start(QStringList{"--bootloader"} + chipOptions));

    const CliRun run =
        runCli({"flash", "-p", port.isEmpty() ? chip.portName() : port, "--sync-timeout", "2",
                "--no-reset", image.isEmpty() ? m_imagePath : image});
    QVERIFY2(run.exitCode == 1, run.out + run.err);
    QVERIFY2((run.out + run.err).contains(message), run.out + run.err);
    // The summary line is what tells a reader that the image is on the chip, so a run that ends
    // with exit code 1 must not print it on either stream.
    QVERIFY2(!(run.out + run.err).contains("Wrote "), run.out + run.err);
}

// With records asked for, a live download knows the board by its MAC and every failure by its
// cause.
void TestCli::liveDownloadRecords_data() {
    QTest::addColumn<QStringList>("chipOptions");
    QTest::addColumn<QStringList>("cliOptions");
    QTest::addColumn<QString>("port"); // empty: the chip's
    QTest::addColumn<bool>("macRead");
    QTest::addColumn<QJsonObject>("fields");

    // The "-" sends the record to standard output, where liveDownloadRecords() picks it up as the
    // last line.
    const QStringList report{"--report", "-"};
    // The chip gets a MAC of its own here, so a match proves that the value was read from this
    // chip. It is given with dashes and expected in the record without them: 28-6D-CD-AA-BB-CC
    // becomes 286DCDAABBCC.
    const QStringList own{"--mac", "28-6D-CD-AA-BB-CC"};
    // A default-built QJsonValue is JSON null, which differs from the undefined value that a
    // lookup of an absent key returns. A field expected as null must therefore be present in the
    // record and hold null.
    const QJsonValue null;
    QTest::newRow("MAC read") << own << report << QString() << true
                              << QJsonObject{{"mac", "286DCDAABBCC"},
                                             {"stage", "secure-boot"},
                                             {"cause", null}};
    QTest::newRow("--no-mac") << own << report + QStringList{"--no-mac"} << QString() << false
                              << QJsonObject{{"mac", null}, {"stage", null}, {"cause", null}};
    // The MAC is asked for but not answered. The download still succeeds, so the record holds a
    // null MAC and a null cause, while macRead is true because the request did reach the chip.
    QTest::newRow("silent ROM stage")
        << QStringList{"--no-mac-reply"} << report << QString() << true
        << QJsonObject{{"mac", null}, {"stage", "rom"}, {"cause", null}};
    // A chip that never synchronises is not asked for its MAC, so macRead is false although
    // --no-mac is not given.
    QTest::newRow("sync-timeout") << QStringList{"--silent"} << report << QString() << false
                                  << QJsonObject{{"mac", null}, {"cause", "sync-timeout"}};
    QTest::newRow("transfer-refused")
        << own + QStringList{"--nak-forever", "3"} << report << QString() << true
        << QJsonObject{{"mac", "286DCDAABBCC"}, {"cause", "transfer-refused"}};
    QTest::newRow("transfer-cancelled") << QStringList{"--can-at-start"} << report << QString()
                                        << true << QJsonObject{{"cause", "transfer-cancelled"}};
    QTest::newRow("line-lost") << QStringList{"--vanish-at-block", "2"} << report << QString()
                               << true << QJsonObject{{"cause", "line-lost"}};
    // A port that cannot be opened is recorded under this cause as well, here with a device name
    // that does not exist. The simulated chip is running but must see no MAC request.
    QTest::newRow("port-busy") << QStringList{} << report << QStringLiteral("/dev/ttyNONE") << false
                               << QJsonObject{{"cause", "port-busy"}};
}

void TestCli::liveDownloadRecords() {
    QFETCH(QStringList, chipOptions);
    QFETCH(QStringList, cliOptions);
    QFETCH(QString, port);
    QFETCH(bool, macRead);
    QFETCH(QJsonObject, fields);
    ChipSim chip;
    QVERIFY(chip.start(QStringList{"--bootloader"} + chipOptions));
    const QString target = port.isEmpty() ? chip.portName() : port;
    const CliRun run =
        runCli(QStringList{"flash", "-p", target, "--no-reset", "--sync-timeout", "2"} +
               cliOptions + QStringList{m_imagePath});

    // Only the last line is parsed, so other text may come before the record. Output without a
    // record parses to an empty object, and the next check then shows everything the tool printed.
    const QJsonObject line = QJsonDocument::fromJson(lastLine(run.out)).object();
    QVERIFY2(!line.isEmpty(), run.out + run.err);
    // The exit code follows from the expected cause: null means success. Each row must therefore
    // name "cause", since an absent key is undefined rather than null and would make the test
    // expect exit code 1.
    QCOMPARE(run.exitCode, fields.value("cause").isNull() ? 0 : 1);
    // Only the fields a row names are compared, so the record may gain new fields without breaking
    // these rows.
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        QVERIFY2(line.value(it.key()) == it.value(), qPrintable(it.key() + ": " + run.out));
    // The chip reports each frame at once: a second is ample for one the flasher sent.
    QCOMPARE(chip.waitForEvent("mac", macRead ? kWait : 1s), macRead);
}

void TestCli::refusedImagesReachNothing_data() {
    QTest::addColumn<QString>("image");
    QTest::addColumn<QByteArray>("reason");

    const QString fifo = m_dir.filePath("fifo.img");
    // mkfifo() fails if the name is taken, so a FIFO left by an earlier pass is accepted as it is.
    QVERIFY(::mkfifo(qPrintable(fifo), 0600) == 0 || QFileInfo(fifo).exists());
    const QString empty = m_dir.filePath("empty.img");
    // Opening for writing creates the file, and the temporary QFile closes it at the end of the
    // statement, which leaves a file of zero bytes.
    QFile(empty).open(QIODevice::WriteOnly);
    QTest::newRow("directory") << m_dir.path() << QByteArray("is a folder");
    QTest::newRow("fifo") << fifo << QByteArray("is not a regular file");
    QTest::newRow("character device") << "/dev/zero" << QByteArray("is not a regular file");
    QTest::newRow("empty") << empty << QByteArray("is empty");
}

// Checked before the port is opened: a FIFO cannot hang the tool, nor /dev/zero stream for
// ever, and the chip sees nothing at all.
void TestCli::refusedImagesReachNothing() {
    QFETCH(QString, image);
    QFETCH(QByteArray, reason);
    ChipSim chip;
    QVERIFY(chip.start({"--bootloader"}));

    const CliRun run = runCli({"flash", "-p", chip.portName(), "--no-reset", image});
    // Exit code 1, not 2: the command line is well formed and the refusal concerns the file it
    // names. That is also why no usage hint is looked for here, unlike in badArguments().
    QVERIFY2(run.exitCode == 1, run.out + run.err);
    QVERIFY2(run.err.contains(image.toUtf8()) && run.err.contains(reason), run.err);
    // This open is a marker. Once the chip has reported it, any earlier open by the tool would be
    // in the list as well, so a count of one means the tool never opened the port. Without the
    // marker, an empty list could just mean that the report had not arrived yet.
    QSerialPort port(chip.portName());
    QVERIFY(port.open(QIODevice::ReadWrite));
    QVERIFY(chip.waitForEvent("host open", kWait));
    QCOMPARE(chip.events().filter(QRegularExpression("^host open")).size(), 1);
}

void TestCli::unsupportedSpeedReachesNothing() {
    ChipSim chip;
    QVERIFY(chip.start({"--bootloader"}));

    const CliRun run = runCli({"flash", "-p", chip.portName(), "-b", "9600", m_imagePath});
    // The speed is checked as part of the command line, so it counts as a usage error and the
    // message points to the help of flash.
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains("9600") && run.err.contains(usageHint({"flash"})), run.err);

    // The chip reports opens in order: our own open marks the end of what the tool did.
    QSerialPort port(chip.portName());
    QVERIFY(port.open(QIODevice::ReadWrite));
    QVERIFY(chip.waitForEvent("host open", kWait));
    const QStringList events = chip.events();
    QCOMPARE(events.filter(QRegularExpression("^host open")).size(), 1);
    // The count of opens already rules out a contact. Looking for frames as well states the
    // stronger promise directly, and the whole event list is printed if it is broken.
    QVERIFY2(events.filter(QRegularExpression("^frame ")).isEmpty(), qPrintable(events.join('\n')));
}

// Every row must be refused from the command line and from what it names on disk, before a port is
// opened. badArguments() then expects exit code 2, a telling reason and the matching usage hint.
void TestCli::badArguments_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("reason");

    const QString image = QStringLiteral("firmware.img");
    // The device does not exist, which gives these rows their force: a command line that slipped
    // through would fail on opening the port, and that ends with exit code 1, as the "missing
    // port" row of flashFails shows.
    const QString port = QStringLiteral("/dev/ttyNONE");
    QTest::newRow("no command") << QStringList{} << QByteArray("no command");
    QTest::newRow("unknown command") << QStringList{"burn"} << QByteArray("'burn'");
    // A near miss names what was meant; a word near nothing is only refused.
    QTest::newRow("command mistyped")
        << QStringList{"flsh", "-p", port, image}
        << QByteArray("unknown command 'flsh'; did you mean 'flash'?");
    QTest::newRow("sub-command mistyped") << QStringList{"gain", "reed", "-p", port}
                                          << QByteArray("got 'reed'; did you mean 'read'?");
    QTest::newRow("option mistyped")
        << QStringList{"flash", "-p", port, "--sync-timout", "5", image}
        << QByteArray("unknown option '--sync-timout'; did you mean '--sync-timeout'?");
    QTest::newRow("option of another command")
        << QStringList{"monitor", "-p", port, "--erase"} << QByteArray("Unknown option 'erase'.");
    QTest::newRow("flash without port") << QStringList{"flash", image} << QByteArray("-p PORT");
    QTest::newRow("flash without image") << QStringList{"flash", "-p", port} << QByteArray("IMAGE");
    QTest::newRow("flash with two images")
        << QStringList{"flash", "-p", port, image, image} << QByteArray("IMAGE");
    QTest::newRow("unknown option")
        << QStringList{"flash", "-p", port, "--burn", image} << QByteArray("'burn'");
    QTest::newRow("before what") << QStringList{"flash", "-p", port, "--before", "soon", image}
                                 << QByteArray("'soon'");
    QTest::newRow("mac without port") << QStringList{"mac"} << QByteArray("-p PORT");
    QTest::newRow("gain without action")
        << QStringList{"gain", "-p", port} << QByteArray("'read' or 'write'");
    QTest::newRow("gain write without a table")
        << QStringList{"gain", "write", "-p", port} << QByteArray("--table TEXT or --from-backup");
    // Giving both sources is refused with the same text as giving neither, because exactly one of
    // them has to be named.
    QTest::newRow("gain write with two tables")
        << QStringList{"gain", "write", "-p", port, "--table", "0x74", "--from-backup", "b.txt"}
        << QByteArray("--table TEXT or --from-backup");
    QTest::newRow("sync timeout text")
        << QStringList{"flash", "-p", port, "--sync-timeout", "soon", image}
        << QByteArray("'soon'");
    QTest::newRow("sync timeout zero")
        << QStringList{"flash", "-p", port, "--sync-timeout", "0", image} << QByteArray("'0'");
    // An empty name, as an unset shell variable would give, is treated like no port at all.
    QTest::newRow("flash with an empty port")
        << QStringList{"flash", "-p", "", image} << QByteArray("-p PORT");
    QTest::newRow("monitor without port") << QStringList{"monitor"} << QByteArray("-p PORT");
    QTest::newRow("monitor with a stray argument")
        << QStringList{"monitor", "-p", port, "extra"} << QByteArray("'extra'");
    QTest::newRow("ports with a stray argument")
        << QStringList{"ports", "extra"} << QByteArray("'extra'");
    // The gain backup is checked before the port is touched: a FIFO would block the flash.
    const QString fifo = m_dir.filePath("backup-fifo");
    QVERIFY(QFile::exists(fifo) || ::mkfifo(qPrintable(fifo), 0600) == 0);
    // The list ends with an option that still lacks its value. Each row below supplies that value
    // by appending one argument, so nothing may be added after "--gain-backup".
    const QStringList fullFlash{"flash", "-p", port, "firmware.fls", "--gain-backup"};
    QTest::newRow("gain backup a FIFO")
        << fullFlash + QStringList{fifo} << QByteArray("is not a regular file");
    QTest::newRow("gain backup a folder")
        << fullFlash + QStringList{m_dir.path()} << QByteArray("is not a regular file");
    QTest::newRow("gain backup a device")
        << QStringList{"gain", "write", "-p", port, "--table", "0x74", "--gain-backup", "/dev/full"}
        << QByteArray("/dev/full is not a regular file");
    QTest::newRow("backup entry without a backup")
        << QStringList{"gain", "write", "-p", port, "--table", "0x74", "--backup-entry", "2"}
        << QByteArray("--backup-entry needs --from-backup");
    QTest::newRow("backup entry zero")
        << QStringList{"gain", "write", "-p", port, "--from-backup", "b.txt", "--backup-entry", "0"}
        << QByteArray("invalid backup entry '0'");
    // One trace file cannot serve two ports, so the message must point to the folder option. The
    // station row further down expects the same hint, since its pattern can match several ports.
    QTest::newRow("trace on two ports")
        << QStringList{"flash", "-p", port, "-p", port + "2", "--trace", "t.trace", image}
        << QByteArray("--trace-dir");
    QTest::newRow("trace and trace folder")
        << QStringList{"flash", "-p", port, "--trace", "t.trace", "--trace-dir", ".", image}
        << QByteArray("exclude each other");
    QTest::newRow("trace-all alone") << QStringList{"flash", "-p", port, "--trace-all", image}
                                     << QByteArray("--trace-all needs --trace-dir");
    QTest::newRow("trace folder missing")
        << QStringList{"flash", "-p", port, "--trace-dir", "/nonexistent", image}
        << QByteArray("'/nonexistent'");
    QTest::newRow("trace file in a missing folder")
        << QStringList{"flash", "-p", port, "--trace", "/nonexistent/t.trace", image}
        << QByteArray("'/nonexistent/t.trace'");
    QTest::newRow("station with one trace file")
        << QStringList{"station", "--ports", "/dev/ttyNONE*", "--trace", "t.trace", image}
        << QByteArray("--trace-dir");
    QTest::newRow("trace summary without a file")
        << QStringList{"trace", "summary"} << QByteArray("FILE");
    // Options that were taken unchecked, each refused before any port is touched.
    for (const QString& command : QStringList{"erase", "mac", "monitor"}) {
        QTest::newRow(qPrintable(command + ", a second port"))
            << QStringList{command, "-p", port, "-p", "/dev/ttyOTHER"}
            << (command + " takes one port, -p was given 2 times").toUtf8();
    }
    QTest::newRow("gain, a second port") << QStringList{"gain", "read", "-p", port, "-p", port}
                                         << QByteArray("takes one port, -p was given 2 times");
    // A valid table of 84 values, each taking six characters with its separator ("0x74, "). The
    // next rows cut whole values off the front, 6 characters for one and 12 for two, and put
    // faulty ones in their place.
    const QString stored = QStringList(84, "0x74").join(", ");
    // One value is cut and two are put in: 84 - 1 + 2 = 85. "0x7, 0x4" must count as two values;
    // read as the digits 7 and 4 of one byte, it would make a table of exactly 84 and be accepted.
    QTest::newRow("gain text of 85 values, two of one digit")
        << QStringList{"gain", "write", "-p", port, "--table", "0x7, 0x4, " + stored.mid(6)}
        << QByteArray("Gain text gives 85 values; the gain table needs 84");
    // Two values are cut and two put in, so the count stays at 84 and only "0x123", which does not
    // fit a byte, can be the reason for the refusal.
    QTest::newRow("gain value of three digits")
        << QStringList{"gain", "write", "-p", port, "--table", "0x123, 0x4, " + stored.mid(12)}
        << QByteArray("Gain text value '0x123' is not a byte");
    QTest::newRow("restore from a missing backup")
        << QStringList{"gain", "write", "-p", port, "--from-backup", m_dir.filePath("none.txt")}
        << QByteArray("Cannot read the gain backup " +
                      QFile::encodeName(m_dir.filePath("none.txt")) + ": no such file");
    QTest::newRow("restore from a FIFO")
        << QStringList{"gain", "write", "-p", port, "--from-backup", fifo}
        << QByteArray("not a regular file");
    // The reason quotes only the last part of the path, "b[", because that is the part with the
    // unclosed bracket.
    QTest::newRow("station pattern with an open bracket")
        << QStringList{"station", "--ports", m_dir.filePath("b["), m_imagePath}
        << QByteArray("'b[' is not a valid pattern");
    const QStringList monitor{"monitor", "-p", port, "--exit-after"};
    // "nan" is accepted by many number parsers, yet it compares false with every limit, so it
    // needs a refusal of its own. The next row covers a value that is a number but lies above the
    // limit of 1000000.
    QTest::newRow("exit after nan")
        << monitor + QStringList{"nan"} << QByteArray("'nan': not a number of seconds");
    QTest::newRow("exit after 1e12")
        << monitor + QStringList{"1e12"} << QByteArray("'1e12': at most 1000000 seconds");
    // An ordinary file and a symbolic link to it are enough here: the two names must be recognised
    // as one device before anything is opened as a serial port.
    const QString device = m_dir.filePath("device");
    const QString alias = m_dir.filePath("alias");
    QVERIFY(QFile::exists(device) || writeFile(device, {}));
    QVERIFY(QFile::exists(alias) || QFile::link(device, alias));
    QTest::newRow("one chip under two names")
        << QStringList{"flash", "-p", device, "-p", alias, image}
        << ("ports '" + device + "' and '" + alias + "' are the same device").toUtf8();
    // The name holds a real escape character, and the expected message holds the four characters
    // \x1b in its place. Printed raw, the sequence would act on the user's terminal instead of
    // showing the name.
    QTest::newRow("port name with control characters, twice")
        << QStringList{"flash", "-p", "/dev/tty\x1b[2J", "-p", "/dev/tty\x1b[2J", image}
        << QByteArray("port '/dev/tty\\x1b[2J' given twice");
}

void TestCli::badArguments() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, reason);

    const CliRun run = runCli(arguments);
    // The code separates "called wrongly" from "tried and failed", which is 1 throughout these
    // tests. Scripts can rely on it to tell the two apart.
    QVERIFY2(run.exitCode == 2, run.out + run.err);
    QVERIFY2(run.err.contains(reason) && run.err.contains(usageHint(arguments)), run.err);
    QVERIFY2(run.out.isEmpty(), run.out);
}

// The option column is the heading exactly as the help prints it, with the short form and the
// value's placeholder. Changing either in the tool means changing it here.
void TestCli::helpShowsDefaults_data() {
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("byDefault");
    QTest::newRow("flash -b") << QStringList{"flash"} << "-b, --baud <BAUD>"
                              << "2000000";
    QTest::newRow("flash --sync-timeout") << QStringList{"flash"} << "--sync-timeout <SECONDS>"
                                          << "60";
    QTest::newRow("flash --console-baud") << QStringList{"flash"} << "--console-baud <BAUD>"
                                          << "115200";
    QTest::newRow("flash --erase-timeout") << QStringList{"flash"} << "--erase-timeout <SECONDS>"
                                           << "15";
    QTest::newRow("flash --boot-timeout") << QStringList{"flash"} << "--boot-timeout <SECONDS>"
                                          << "10";
    QTest::newRow("flash --before") << QStringList{"flash"} << "--before <reset|none>"
                                    << "none";
    QTest::newRow("flash --eol") << QStringList{"flash"} << "--eol <cr|lf|crlf>"
                                 << "crlf";
    QTest::newRow("station --gain-backup") << QStringList{"station"} << "--gain-backup <FILE>"
                                           << "gain-backup.txt";
    QTest::newRow("monitor -b") << QStringList{"monitor"} << "-b, --baud <BAUD>"
                                << "115200";
    QTest::newRow("monitor --eol") << QStringList{"monitor"} << "--eol <cr|lf|crlf>"
                                   << "crlf";
    QTest::newRow("gain write --sync-timeout")
        << QStringList{"gain", "write"} << "--sync-timeout <SECONDS>"
        << "60";
}

// Each option with a default says it in its help, however the help wraps the line.
void TestCli::helpShowsDefaults() {
    QFETCH(QStringList, command);
    QFETCH(QString, option);
    QFETCH(QString, byDefault);
    // The command is a local copy of the row's value, so appending to it does not affect other
    // rows.
    const CliRun run = runCli(command << QStringLiteral("--help"));
    QCOMPARE(run.exitCode, 0);
    // The option's line and the indented lines that go on with its description.
    QString description;
    bool inside = false;
    // A line starting with two blanks and a dash opens an option, and a line with at least three
    // blanks continues the one before. Anything else, such as an empty line or a section title,
    // ends it. The flag therefore holds from the wanted heading to the next option, and only those
    // lines are collected.
    for (const QString& line : QString::fromUtf8(run.out).split('\n')) {
        if (line.startsWith(QStringLiteral("  -")))
            inside = line.mid(2).startsWith(option + ' ');
        else if (!line.startsWith(QStringLiteral("   ")))
            inside = false;
        if (inside)
            description += line + ' ';
    }
    QVERIFY2(!description.isEmpty(), run.out);
    // simplified() turns each run of blanks into one, so a default that the help breaks across two
    // lines, "(default:" and "crlf)", is still found as "(default: crlf)".
    QVERIFY2(description.simplified().contains(QStringLiteral("(default: %1)").arg(byDefault)),
             qPrintable(description.simplified()));
}

void TestCli::ports() {
    const CliRun run = runCli({"ports"});
    QCOMPARE(run.exitCode, 0);
    // A machine without serial ports prints nothing and passes. Otherwise each line must be the
    // path of something that exists and nothing more, so a script can use it directly as a port
    // name. The empty piece after the last line end is skipped.
    for (const QByteArray& line : run.out.split('\n')) {
        if (!line.isEmpty())
            QVERIFY2(QFileInfo::exists(QString::fromLocal8Bit(line)), line);
    }
}

void TestCli::monitorEndsOnInterrupt() {
    ChipSim chip;
    QVERIFY(chip.start({"--console-interval", "100"}));
    const QString log = m_dir.filePath("console.txt");
    QProcess monitor;
    // QProcess is used directly because the test has to act while the tool is still running,
    // whereas runCli() hands back the result of a finished run.
    monitor.start(QStringLiteral(CLI_PATH), {"monitor", "-p", chip.portName(), "--log", log});

    QByteArray shown;
    // Two ticks show that the monitor keeps on delivering text and is not stopped after its first
    // read. Each read empties the buffer, so the pieces are added up in shown.
    QVERIFY(QTest::qWaitFor(
        [&] {
            shown += monitor.readAllStandardOutput();
            return shown.count("tick") >= 2;
        },
        kWaitMs));
    QVERIFY(interrupt(monitor));
    QVERIFY(monitor.waitForFinished(kWaitMs));
    // An interrupt is the ordinary way to leave the monitor. The tool must handle the signal and
    // return 0 itself, not be killed by it, which would appear as CrashExit.
    QCOMPARE(monitor.exitStatus(), QProcess::NormalExit);
    QCOMPARE(monitor.exitCode(), 0);

    // Text printed between the last poll and the exit is still in the pipe. Without this read,
    // shown would be shorter than the log and the comparison could fail at random.
    shown += monitor.readAllStandardOutput();
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // An exact match means that the log holds the same bytes as standard output, up to the last
    // ones before the interrupt, and that no message of the tool itself is mixed into either.
    QCOMPARE(file.readAll(), shown);
}

void TestCli::monitorEndsWhenThePortVanishes() {
    // A bare pty pair is used instead of ChipSim because the test needs to close the far end
    // itself, which looks to the tool like an adapter being unplugged.
    PtyPair pty;
    QProcess monitor;
    monitor.start(QStringLiteral(CLI_PATH), {"monitor", "-p", pty.slavePath()});
    QByteArray notes;
    // The port has to be open before it vanishes. Closing the master earlier would test a failed
    // open instead of a line lost in use.
    QVERIFY(QTest::qWaitFor(
        [&] {
            notes += monitor.readAllStandardError();
            return notes.contains("Monitoring");
        },
        kWaitMs));
    pty.closeMaster();
    QVERIFY(monitor.waitForFinished(kWaitMs));
    QCOMPARE(monitor.exitStatus(), QProcess::NormalExit);
    // Losing the port is a failure, in contrast to the interrupt above, which ends with 0. A
    // script can thus tell a monitor that was stopped from one that broke off.
    QCOMPARE(monitor.exitCode(), 1);
    notes += monitor.readAllStandardError();
    QVERIFY2(notes.contains(pty.slavePath().toUtf8()) && notes.contains("monitor ended"), notes);
}

void TestCli::interruptedFlashCancelsTransfer_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("exitCode");
    // By shell convention the code is 128 plus the signal's number: 128 + 2 = 130 for SIGINT and
    // 128 + 15 = 143 for SIGTERM.
    QTest::newRow("Ctrl-C") << int(SIGINT) << 130;
    QTest::newRow("SIGTERM") << int(SIGTERM) << 143;
}

void TestCli::interruptedFlashCancelsTransfer() {
    QFETCH(int, signal);
    QFETCH(int, exitCode);
    ChipSim chip;
    // Pacing holds the simulated line to its real speed. With the usual ten bits a byte, 115200
    // baud carries 11520 bytes a second, so the image needs about 17 seconds and the signal is
    // bound to arrive in mid-transfer. Unpaced, the flash could be over first.
    QVERIFY(chip.start({"--bootloader", "--pace", "--console-baud", "115200"}));
    QProcess flash;
    flash.start(QStringLiteral(CLI_PATH), {"flash", "-p", chip.portName(), "-b", "115200",
                                           "--sync-timeout", "5", "--no-reset", m_imagePath});

    // The second block shows that the transfer is really under way. A signal sent earlier could
    // hit the tool while it was still waiting for the chip, with nothing to cancel.
    QVERIFY(chip.waitForEvent("block 2", kWait));
    QVERIFY(interrupt(flash, signal));
    QVERIFY(flash.waitForFinished(kWaitMs));
    // The tool must catch the signal, cancel and exit by itself. Being killed by the signal would
    // leave the chip waiting for the next block.
    QCOMPARE(flash.exitStatus(), QProcess::NormalExit);
    QCOMPARE(flash.exitCode(), exitCode);
    // The interruption is the last word, on a line of its own.
    const QByteArray err = flash.readAllStandardError();
    QVERIFY2(lastLine(err).startsWith("Interrupted") && err.endsWith('\n'), err);
    // The other side of the promise: the chip has to be told of the cancellation, and not merely
    // notice that blocks stop coming.
    QVERIFY2(chip.waitForEvent("cancelled", kWait), qPrintable(chip.events().join('\n')));
}

void TestCli::chipCommands_data() {
    QTest::addColumn<QStringList>("chipArgs");
    QTest::addColumn<QStringList>("cliArgs");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("event"); // the event that shows the command reached the chip

    const QString backup = m_dir.filePath("gain-backup.txt");
    // One value of 0x12 and 83 of 0x34 make the 84 the table needs. The differing first value
    // would reveal a table written in reverse or shifted. tableHex below is the same table as 168
    // hex digits.
    const QString table = QStringLiteral("0x12, ") + QStringList(83, "0x34").join(", ");
    const QString tableHex = "12" + QString("34").repeated(83);
    // The table the simulated chip starts with: 4 bytes and 24 bytes make a group of 28, and three
    // groups make 84.
    const QString defaultHex = (QString("74667460") + QString("74").repeated(24)).repeated(3);
    // A backup of another chip first: only this chip's latest table is taken.
    const QString savedBackup = m_dir.filePath("saved-backup.txt");
    // The later line belongs to another MAC. The row that restores from this file expects the
    // bytes 56, so entries must be chosen by the chip's MAC and not simply by being last in the
    // file.
    QVERIFY(writeFile(
        savedBackup,
        ("2026-01-01T10:00:00\tMAC:28-6D-CD-01-02-03\tG:" + QString("56").repeated(84) +
         "\n2026-01-02T10:00:00\tMAC:28-6D-CD-0A-0B-0C\tG:" + QString("78").repeated(84) + "\n")
            .toUtf8()));

    // Entries of one chip in both forms, the oldest keyed on the whole reply line.
    const QString restoreBackup = m_dir.filePath("restore-backup.txt");
    QVERIFY(
        writeFile(restoreBackup,
                  ("2026-01-01T10:00:00\tMAC:28-6D-CD-01-02-03\tG:" + QString("56").repeated(84) +
                   "\n2026-01-02T10:00:00\t286DCD0A0B0C\tG:" + QString("78").repeated(84) +
                   "\n2026-01-03T10:00:00\t286DCD010203\tG:" + QString("9A").repeated(84) + "\n")
                      .toUtf8()));
    const QStringList restore{"gain",        "write",         "--no-reset", "--from-backup",
                              restoreBackup, "--gain-backup", backup};

    // A short simulated erase keeps these rows quick, while the tool still has to wait for its
    // end.
    const QStringList erase{"--erase-seconds", "0.2"};
    QTest::newRow("mac") << QStringList{} << QStringList{"mac", "--no-reset"} << 0
                         << QByteArray("MAC:28-6D-CD-01-02-03\n") << "mac";
    // A pty cannot pulse RTS: the failed reset is reported, the answer stands.
    QTest::newRow("mac, reset after")
        << QStringList{} << QStringList{"mac"} << 0 << QByteArray("MAC:28-6D-CD-01-02-03") << "mac";
    QTest::newRow("erase") << erase << QStringList{"erase", "--no-reset"} << 0
                           << QByteArray("Erase flash ok.") << "erase flash";
    // The tool's own limit of one second has to end this run. The event shows that the erase
    // command was sent, so the failure is a timeout and not a command that was never given.
    QTest::newRow("erase never ends")
        << QStringList{"--erase-never-ends", "--rom-stage"}
        << QStringList{"erase", "--no-reset", "--erase-timeout", "1"} << 1
        << QByteArray("Erase flash fail timeout..") << "erase flash";
    QTest::newRow("gain read") << QStringList{} << QStringList{"gain", "read", "--no-reset"} << 0
                               << ("G:" + defaultHex).toUtf8() << "gain-read";
    // The chip reports the bytes it received in lower case, hence toLower() here and "9a" in a
    // restore row further down, although the backup file has "9A".
    QTest::newRow("gain write, table")
        << QStringList{}
        << QStringList{"gain", "write", "--no-reset", "--table", table, "--gain-backup", backup}
        << 0 << ("new gain: " + tableHex + "\n").toUtf8() << "gain-write " + tableHex.toLower();
    QTest::newRow("gain write, from a backup")
        << QStringList{} << QStringList{"gain",      "write",         "--no-reset", "--from-backup",
                                        savedBackup, "--gain-backup", backup}
        << 0 << ("new gain: " + QString("56").repeated(84) + "\n").toUtf8()
        << "gain-write " + QString("56").repeated(84);
    // The old table must be in the backup before it is overwritten. With a backup file that cannot
    // be created, the run gets as far as reading the gain and then stops with exit code 1 and says
    // that nothing was written.
    QTest::newRow("gain write, no backup possible")
        << QStringList{}
        << QStringList{"gain",
                       "write",
                       "--no-reset",
                       "--table",
                       table,
                       "--gain-backup",
                       m_dir.filePath("missing/backup.txt")}
        << 1 << QByteArray("Gain not written: Cannot append the gain backup") << "gain-read";
    QTest::newRow("full flash") << erase << QStringList{"flash",   "--no-reset",
                                                        "--erase", "--gain-backup",
                                                        backup,    m_dir.filePath("firmware.fls")}
                                << 0 << QByteArray("Erase flash ok.") << "image ";
    // The report names the stage the chip was found in and its MAC.
    const QStringList reported{"flash",
                               "--no-reset",
                               "--report",
                               "-",
                               "--gain-backup",
                               backup,
                               m_dir.filePath("firmware.fls")};
    QTest::newRow("full flash, stage reported")
        << erase << reported << 0 << QByteArray(R"("stage":"secure-boot")") << "image ";
    QTest::newRow("full flash from the ROM stage, MAC reported")
        << erase + QStringList{"--rom-stage"} << reported << 0
        << QByteArray(R"("mac":"286DCD010203")") << "image ";
    QTest::newRow("mac, no reply")
        << QStringList{"--no-mac-reply"} << QStringList{"mac", "--no-reset"} << 1
        << QByteArray("The chip did not answer the MAC read") << "mac";
    // A missing MAC reply is reported but does not stop a full flash, which ends with 0 and a
    // complete image. For the mac command in the row above, the same silence is the failure
    // itself.
    QTest::newRow("full flash, no MAC reply")
        << erase + QStringList{"--no-mac-reply"} << reported << 0
        << QByteArray("The chip did not answer the MAC read") << "image ";
    QTest::newRow("erase, secure boot stays")
        << erase + QStringList{"--secboot-erase-fails"} << QStringList{"erase", "--no-reset"} << 1
        << QByteArray("The secure-boot stage is still there after its erase") << "erase secboot";
    // The expected text spans a line end, so the explanation has to follow directly after the
    // tool's own error line. The wording must match letter for letter.
    QTest::newRow("full flash, secure boot stays")
        << erase + QStringList{"--secboot-erase-fails"} << reported << 1
        << QByteArray("Unknow error.\nThe secure-boot stage is still there") << "erase secboot";
    // The image does reach the chip and is compared, yet the run ends with 1, because the gain
    // table could not be backed up and so was not written. A chip left in that state must not
    // count as done.
    QTest::newRow("full flash, gain not written")
        << erase
        << QStringList{"flash",
                       "--no-reset",
                       "--report",
                       "-",
                       "--gain-backup",
                       m_dir.filePath("missing/backup.txt"),
                       m_dir.filePath("firmware.fls")}
        << 1 << QByteArray(R"("error":"gain not written: Cannot append)") << "image ";
    QTest::newRow("gain restore, the oldest entry")
        << QStringList{} << restore << 0
        << QByteArray("Restoring the gain table backed up on 2026-01-01T10:00:00")
        << "gain-write " + QString("56").repeated(84);
    QTest::newRow("gain restore, an entry asked for")
        << QStringList{} << restore + QStringList{"--backup-entry", "2"} << 0
        << QByteArray("backed up on 2026-01-03T10:00:00")
        << "gain-write " + QString("9a").repeated(84);
    QTest::newRow("gain restore, ROM reply after the secure-boot erase")
        << QStringList{"--rom-stage"} << restore << 0 << QByteArray("backed up on 2026-01-01")
        << "gain-write " + QString("56").repeated(84);
    QTest::newRow("gain restore, no such entry")
        << QStringList{} << restore + QStringList{"--backup-entry", "3"} << 1
        << QByteArray("holds 2 tables for the chip") << "gain-read";
    // A malformed newest entry and a megabyte without a line end hide nothing.
    const QString hostileBackup = m_dir.filePath("hostile-backup.txt");
    QVERIFY(writeFile(hostileBackup,
                      ("2026-01-01T10:00:00\t286DCD010203\tG:" + QString("56").repeated(84) +
                       "\n2026-01-02T10:00:00\t286DCD010203\tG:" + QString("9A").repeated(80) +
                       "\n" + QString(1 << 20, 'x'))
                          .toUtf8()));
    QTest::newRow("gain restore, malformed lines skipped and named")
        << QStringList{}
        << QStringList{"gain",        "write",         "--no-reset", "--from-backup",
                       hostileBackup, "--gain-backup", backup}
        << 0 << ("Skipped lines of " + hostileBackup + " that are no backup entry: 2, 3").toUtf8()
        << "gain-write " + QString("56").repeated(84);
    QTest::newRow("live download after a reset")
        << QStringList{} << QStringList{"flash", "--no-reset", "--before", "reset", m_imagePath}
        << 0 << QByteArray("file success!") << "image ";
}

// Each command restarts a chip that runs its firmware into its bootloader first.
void TestCli::chipCommands() {
    QFETCH(QStringList, chipArgs);
    QFETCH(QStringList, cliArgs);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, output);
    QFETCH(QString, event);
    // The data function only builds this path, so the file is made here on first use. It holds the
    // same bytes as the usual image; the rows that name it exercise the full flash.
    QVERIFY(QFile::exists(m_dir.filePath("firmware.fls")) ||
            QFile::copy(m_imagePath, m_dir.filePath("firmware.fls")));
    const QString received = m_dir.filePath("received-by-command.img");
    // An image left by an earlier row has the same content and would satisfy the comparison below
    // even if this run had sent nothing.
    QFile::remove(received);
    ChipSim chip;
    QVERIFY(chip.start(chipArgs + QStringList{"--image-out", received}));

    const CliRun run = runCli(cliArgs + QStringList{"-p", chip.portName(), "--sync-timeout", "3"});
    QVERIFY2(run.exitCode == exitCode, run.out + run.err);
    QVERIFY2((run.out + run.err).contains(output), run.out + run.err);
    // Checked for every row, so a row belongs here only if its chip starts outside the bootloader
    // and the tool gets as far as opening the port. Other cases have their place in flashFails or
    // answerAloneOnStandardOutput.
    QVERIFY(chip.waitForEvent("restart soft", kWait));
    QVERIFY(chip.waitForEvent(event, kWait));
    // This exact event name is also the switch for comparing the image, so a new row for a flash
    // has to use it as written to have its data checked.
    if (event == "image ")
        QCOMPARE(readFile(received), m_image);
}

// --json: one object on standard output, the report line flash --report writes, whatever the
// command and however it ended; what people read goes to standard error.
void TestCli::chipCommandJson_data() {
    QTest::addColumn<QStringList>("chipArgs");
    QTest::addColumn<QStringList>("cliArgs");
    QTest::addColumn<QString>("port"); // empty: the chip's
    QTest::addColumn<QJsonObject>("fields");

    const QString table = QStringLiteral("0x12, ") + QStringList(83, "0x34").join(", ");
    const QString defaultHex = (QString("74667460") + QString("74").repeated(24)).repeated(3);
    // The fields shared by successful runs. Rows copy this object and add or replace what differs.
    // Cause and error are listed as null on purpose: they have to be present in the report even
    // when nothing went wrong.
    const QJsonObject passed{{"mac", "286DCD010203"},
                             {"stage", "secure-boot"},
                             {"outcome", "success"},
                             {"cause", QJsonValue()},
                             {"error", QJsonValue()}};
    const QStringList erase{"--erase-seconds", "0.2"};
    QJsonObject macRead = passed;
    macRead.insert("gain_before", QJsonValue());
    QTest::newRow("mac") << QStringList{} << QStringList{"mac"} << QString() << macRead;
    QJsonObject rom = passed;
    rom.insert("stage", "rom");
    QTest::newRow("mac, ROM stage")
        << QStringList{"--rom-stage"} << QStringList{"mac"} << QString() << rom;
    QTest::newRow("mac, no reply")
        << QStringList{"--no-mac-reply"} << QStringList{"mac"} << QString()
        << QJsonObject{{"mac", QJsonValue()},
                       {"outcome", "failed"},
                       {"cause", "no-answer"},
                       {"error", "The chip did not answer the MAC read."}};
    QTest::newRow("mac, no such port")
        << QStringList{} << QStringList{"mac"} << QStringLiteral("/dev/ttyNONE")
        << QJsonObject{
               {"port", "/dev/ttyNONE"},
               {"mac", QJsonValue()},
               {"outcome", "failed"},
               {"error", "Cannot open serial port /dev/ttyNONE: No such file or directory"}};
    QTest::newRow("erase") << erase << QStringList{"erase"} << QString() << passed;
    QTest::newRow("erase, secure boot stays")
        << erase + QStringList{"--secboot-erase-fails"} << QStringList{"erase"} << QString()
        << QJsonObject{
               {"mac", "286DCD010203"}, {"outcome", "failed"}, {"cause", "secure-boot-stuck"}};
    // Reading fills gain_before and leaves gain_after null. The write row builds on this one and
    // replaces only gain_after, so it also checks that the old table is still reported after a new
    // one is written.
    QJsonObject gainRead = passed;
    gainRead.insert("gain_before", defaultHex);
    gainRead.insert("gain_after", QJsonValue());
    QTest::newRow("gain read") << QStringList{} << QStringList{"gain", "read"} << QString()
                               << gainRead;
    QJsonObject gainWrite = gainRead;
    gainWrite.insert("gain_after", "12" + QString("34").repeated(83));
    QTest::newRow("gain write")
        << QStringList{}
        << QStringList{"gain", "write",         "--table",
                       table,  "--gain-backup", m_dir.filePath("json-gain-backup.txt")}
        << QString() << gainWrite;
}

void TestCli::chipCommandJson() {
    QFETCH(QStringList, chipArgs);
    QFETCH(QStringList, cliArgs);
    QFETCH(QString, port);
    QFETCH(QJsonObject, fields);
    ChipSim chip;
    QVERIFY(chip.start(chipArgs));
    const QString target = port.isEmpty() ? chip.portName() : port;

    // The common options are added here so that each row shows only its command. The lot is passed
    // to every command and looked for below, which shows that it reaches the report even when the
    // port cannot be opened.
    const CliRun run = runCli(cliArgs + QStringList{"--json", "--no-reset", "-p", target,
                                                    "--sync-timeout", "3", "--lot", "L7"});
    // The exit code is derived from the expected outcome, so each row must name "outcome"; without
    // it the test would expect a failure.
    QCOMPARE(run.exitCode, fields.value("outcome") == "success" ? 0 : 1);
    // One line end, and that at the very end, means a single line: a script can read it with one
    // call, and reports of several runs can be put together in one file.
    QVERIFY2(run.out.endsWith('\n') && run.out.count('\n') == 1, run.out);
    QJsonParseError error{};
    const QJsonObject object = QJsonDocument::fromJson(run.out, &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, run.out);
    // The report names the port as it was given, also in the row where that port does not exist.
    QCOMPARE(object.value("port").toString(), target);
    QCOMPARE(object.value("lot").toString(), QStringLiteral("L7"));
    QVERIFY2(object.value("seconds").toDouble() > 0, run.out);
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        QVERIFY2(object.value(it.key()) == it.value(), qPrintable(it.key() + ": " + run.out));
    // --json does not silence the tool. The messages for people must still appear, only on the
    // other stream.
    QVERIFY2(!run.err.isEmpty(), run.err);
}

// Standard output holds the command's answer alone, so $(tarnwell-cli mac ...) is the MAC reply;
// every progress line and error goes to standard error.
void TestCli::answerAloneOnStandardOutput_data() {
    QTest::addColumn<QStringList>("chipArgs");
    QTest::addColumn<QStringList>("cliArgs");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err"); // a text standard error holds

    const QByteArray defaultHex =
        (QByteArray("74667460") + QByteArray("74").repeated(24)).repeated(3);
    const QStringList erase{"--erase-seconds", "0.2"};
    QTest::newRow("mac") << QStringList{} << QStringList{"mac"} << 0
                         << QByteArray("MAC:28-6D-CD-01-02-03\n")
                         << QByteArray("Waiting for restarting device ...");
    QTest::newRow("mac, no reply")
        << QStringList{"--no-mac-reply"} << QStringList{"mac"} << 1 << QByteArray()
        << QByteArray("The chip did not answer the MAC read.");
    // Rows that bring their own -p run without a simulated chip; the test looks for that option to
    // decide.
    QTest::newRow("mac, no such port")
        << QStringList{} << QStringList{"mac", "-p", "/dev/ttyNONE"} << 1 << QByteArray()
        << QByteArray("Cannot open serial port /dev/ttyNONE");
    QTest::newRow("gain read") << QStringList{} << QStringList{"gain", "read"} << 0
                               << "G:" + defaultHex + "\n"
                               << QByteArray("old gain: ");
    QTest::newRow("erase") << erase << QStringList{"erase"} << 0 << QByteArray()
                           << QByteArray("Erase flash ok.");
    QTest::newRow("gain write")
        << QStringList{} << QStringList{"gain",          "write",
                                        "--table",       QStringList(84, "0x34").join(", "),
                                        "--gain-backup", m_dir.filePath("split-gain-backup.txt")}
        << 0 << QByteArray() << QByteArray("new gain: ");
    QTest::newRow("flash") << QStringList{"--bootloader"} << QStringList{"flash", m_imagePath} << 0
                           << QByteArray() << QByteArray("Wrote 200003 bytes");
    // A full flash reads the MAC and prints that reply as its answer, whereas the live download in
    // the row above leaves standard output empty.
    QTest::newRow("full flash") << erase
                                << QStringList{"flash", "--gain-backup",
                                               m_dir.filePath("split-gain-backup.txt"),
                                               m_dir.filePath("firmware.fls")}
                                << 0 << QByteArray("MAC:28-6D-CD-01-02-03\n")
                                << QByteArray("Erase secboot ok.");
    QTest::newRow("flash, no such port")
        << QStringList{} << QStringList{"flash", "-p", "/dev/ttyNONE", m_imagePath} << 1
        << QByteArray() << QByteArray("Cannot open serial port /dev/ttyNONE");
}

void TestCli::answerAloneOnStandardOutput() {
    QFETCH(QStringList, chipArgs);
    QFETCH(QStringList, cliArgs);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    QVERIFY(QFile::exists(m_dir.filePath("firmware.fls")) ||
            QFile::copy(m_imagePath, m_dir.filePath("firmware.fls")));
    ChipSim chip;
    QStringList arguments = cliArgs + QStringList{"--no-reset", "--sync-timeout", "3"};
    // Adding the chip's port to a row that already has one would give two ports, which is refused
    // as a usage error before the case under test is reached.
    if (!cliArgs.contains("-p")) {
        QVERIFY(chip.start(chipArgs));
        arguments << "-p" << chip.portName();
    }

    const CliRun run = runCli(arguments, 30s);
    QVERIFY2(run.exitCode == exitCode, run.out + run.err);
    // An exact comparison, where chipCommands() searches both streams together. Only this one
    // notices a progress line that strays into the answer, or an answer without its line end.
    QCOMPARE(run.out, out);
    QVERIFY2(run.err.contains(err), run.err);
}

void TestCli::relativePorts_data() {
    QTest::addColumn<QString>("link");

    QTest::newRow("link in a sub-folder") << "sub/board1";
    QTest::newRow("link in the working folder") << "board2";
}

// A name that exists under the working folder is that path, not one under /dev.
void TestCli::relativePorts() {
    QFETCH(QString, link);
    ChipSim chip;
    QVERIFY(chip.start({}));
    const QDir folder(m_dir.filePath("relative"));
    // This creates the working folder along with the link's own: "sub/board1" gives the path
    // "sub", and "board2" gives ".", which is the working folder itself.
    QVERIFY(folder.mkpath(QFileInfo(link).path()));
    QVERIFY(QFile::link(chip.portName(), folder.filePath(link)));
    const QString before = QDir::currentPath();
    // The child inherits the working folder, and a relative port name is resolved against it. The
    // setting holds for the whole test process, so it is put back before the result is judged: a
    // failing check returns at once and would leave later tests in the wrong folder.
    QVERIFY(QDir::setCurrent(folder.path()));
    const CliRun run = runCli({"mac", "--no-reset", "-p", link, "--sync-timeout", "3"});
    QVERIFY(QDir::setCurrent(before));
    QVERIFY(QFile::remove(folder.filePath(link)));

    QVERIFY2(run.exitCode == 0, run.out + run.err);
    QVERIFY2(run.out.contains("MAC:28-6D-CD-01-02-03"), run.out + run.err);
}

void TestCli::quietOutput_data() {
    QTest::addColumn<QStringList>("chipArgs");
    QTest::addColumn<QStringList>("cliArgs");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("shown");     // a pattern the output matches
    QTest::addColumn<QByteArray>("hidden"); // empty: nothing looked for

    const QString smallImage = m_dir.filePath("small.img");
    QVERIFY(QFile::exists(smallImage) || writeFile(smallImage, randomImage(3000)));
    const QStringList flash{"flash", "--no-reset", m_imagePath};
    // The chip refuses blocks 2 and 3 at first and the transfer still succeeds. This row and the
    // next use the same chip: the retries must be absent by default and appear with -v, so a chip
    // that never refused anything would not pass both.
    QTest::newRow("sender's retries, quiet")
        << QStringList{"--bootloader", "--nak-blocks", "2,3"} << flash << 0 << "Wrote 200003 bytes"
        << QByteArray("xmodem");
    QTest::newRow("sender's retries, with -v")
        << QStringList{"--bootloader", "--nak-blocks", "2,3"} << flash + QStringList{"-v"} << 0
        << "expected ACK; got .* for block 2" << QByteArray();
    // The pattern "." matches any one character, so the row asks only that something is printed.
    // What matters is that the sender's own wording stays hidden.
    QTest::newRow("cancel at the start, quiet") << QStringList{"--bootloader", "--can-at-start"}
                                                << flash << 1 << "." << QByteArray("received CAN");
    // A pipe cannot be positioned, so a report written there must be appended without trying to
    // seek, and without a warning that it did not work.
    QTest::newRow("report to a pipe, no seek warning")
        << QStringList{"--bootloader"} << flash + QStringList{"--report", "/dev/stdout"} << 0
        << R"("outcome":"success")" << QByteArray("seek");
    // Shown with its rate only from a tenth of a second on.
    QTest::newRow("short transfer")
        << QStringList{"--bootloader"} << QStringList{"flash", "--no-reset", smallImage} << 0
        << R"(Wrote 3000 bytes in (0\.0\d s\n|(0\.[1-9]\d|[1-9]\d*\.\d\d) s \(\d))"
        << QByteArray(" 0.0 kbit/s");
    // While waiting, the tool prints tick marks without a line end. The error must begin a new
    // line and not be stuck to the last ">".
    QTest::newRow("ready ticks and the error apart")
        << QStringList{"--ignore-esc"} << QStringList{"mac", "--no-reset", "--sync-timeout", "1"}
        << 1 << "\nWait for reset timeout." << QByteArray(">Wait");
    QTest::newRow("progress in kbit/s, as the summary")
        << QStringList{"--bootloader"} << flash << 0
        << R"(\d+%  \d+/200003 bytes  \d+\.\d kbit/s  \d+\.\d s left\n)" << QByteArray("kB/s");
    // Qt opens a plain name under /dev: the messages name what was tried.
    QTest::newRow("monitor names the port it opened")
        << QStringList{} << QStringList{"monitor", "-p", "ttyTARNWELLNONE", "--exit-after", "1"}
        << 1 << "/dev/ttyTARNWELLNONE" << QByteArray("'ttyTARNWELLNONE");
    QTest::newRow("mac names the port it opened")
        << QStringList{} << QStringList{"mac", "-p", "ttyTARNWELLNONE", "--sync-timeout", "1"} << 1
        << "/dev/ttyTARNWELLNONE" << QByteArray(" ttyTARNWELLNONE");
    QTest::newRow("control characters in a port name")
        << QStringList{} << QStringList{"mac", "-p", "/dev/tty\x1b[2J"} << 1
        << R"(/dev/tty\\x1b\[2J)" << QByteArray("\x1b");
}

// Standard error holds what the user needs; the sender's retries are diagnostics.
void TestCli::quietOutput() {
    QFETCH(QStringList, chipArgs);
    QFETCH(QStringList, cliArgs);
    QFETCH(int, exitCode);
    QFETCH(QString, shown);
    QFETCH(QByteArray, hidden);
    ChipSim chip;
    QStringList arguments = cliArgs;
    if (!cliArgs.contains("-p")) {
        QVERIFY(chip.start(chipArgs));
        arguments << "-p" << chip.portName();
    }

    const CliRun run = runCli(arguments);
    // Both streams are searched as one, because some rows look for a report on standard output and
    // others for messages on standard error.
    const QByteArray all = run.out + run.err;
    QVERIFY2(run.exitCode == exitCode, all);
    QVERIFY2(QRegularExpression(shown).match(QString::fromUtf8(all)).hasMatch(), all);
    QVERIFY2(hidden.isEmpty() || !all.contains(hidden), all);
}

// The tests need an application object and its event loop for QProcess, QSerialPort and the
// qWaitFor polling, but no window system, so they also run on a machine without a display.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
