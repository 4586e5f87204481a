// The flasher's production records: each board written to the ledger as it ends (SQLite and a
// PostgreSQL server of the test's own), the spool while the server is down, --skip-flashed and
// --expect-boot, all against simulated chips on real ptys.
#include "ChipSim.h"
#include "PostgresCluster.h"
#include "TestFiles.h"
#include "Version.h"
#include "ledger/Ledger.h"
#include "production/BootWatch.h"
#include "values/GainTable.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>

using namespace std::chrono_literals;

namespace {
// Limit in milliseconds for each single wait, not for a whole test: finish() gives every process
// this long, and the spool test applies it afresh to each text or row it waits for.
constexpr int kWaitMs = 60'000;

// What one process left behind. exitCode stays -1 when the process timed out, crashed or did not
// start, so comparing it with 0, 1 or 130 fails in those cases too.
struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// tarnwell-cli in `workingDir`, where its spool lives.
void startCli(QProcess& process, const QString& workingDir, const QStringList& arguments) {
    process.setWorkingDirectory(workingDir);
    // start() does not wait for the process to end, which lets a test run two stations side by
    // side or act while one is running. Whoever calls this directly collects the result with
    // finish().
    process.start(QStringLiteral(CLI_PATH), arguments);
}

// Waits for the process and collects its result. waitForFinished() also returns false for a
// process already known to have ended, so call this once per process, while QProcess still counts
// it as running.
Run finish(QProcess& process) {
    Run run;
    if (process.waitForFinished(kWaitMs) && process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    else
        process.kill();
    // Read after a timeout as well, so the failure message can show how far the process got. Only
    // output not read earlier is left here: a test that has already read from the process must add
    // its own part.
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

Run runCliIn(const QString& workingDir, const QStringList& arguments) {
    QProcess process;
    startCli(process, workingDir, arguments);
    return finish(process);
}

// The report holds one JSON object per line and only the first is parsed, enough for runs on a
// single board. Text that does not parse gives an empty object, whose values read as empty
// strings.
QJsonObject firstReportLine(const QByteArray& out) {
    return QJsonDocument::fromJson(out.left(out.indexOf('\n'))).object();
}

// Reads through a new Ledger on each call, gone again on return, so each call asks the database
// for what the CLI processes have written by then.
QList<BoardRecord> rowsOf(const QString& url) {
    return Ledger(LedgerUrl::parse(url)).attempts();
}

QStringList outcomesOf(const QList<BoardRecord>& rows) {
    QStringList outcomes;
    for (const BoardRecord& row : rows)
        outcomes << outcomeName(row.outcome);
    return outcomes;
}

// Counts the images the chip has reported up to now, without waiting. A caller that needs a
// settled number waits for the event first, as skipFlashed() does.
int imagesReceived(ChipSim& chip) {
    return int(chip.events().filter(QRegularExpression("^image ")).size());
}

// A server of the test's own with one database, or the reason there is none.
std::unique_ptr<PostgresCluster> postgresWith(const QString& database, QString& why) {
    // The reason goes back to the caller because QSKIP returns only from the function it stands
    // in, so the test itself has to skip. `why` is set only when the result is null, and is read
    // from the cluster before that is destroyed.
    auto cluster = std::make_unique<PostgresCluster>();
    if (cluster->error().isEmpty() && cluster->createDatabase(database))
        return cluster;
    why = QStringLiteral("PostgreSQL not available: ") + cluster->error();
    return nullptr;
}
} // namespace

// The tests share one temporary folder, filled by initTestCase(), which Qt Test runs first. Each
// data row puts its name into its ledger's file name, so row counts such as 1 or 2 are not
// disturbed by other rows; a new test needs a ledger name of its own.
class TestRecords : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void recordedInSqlite_data();
    void recordedInSqlite();
    void skipFlashed_data();
    void skipFlashed();
    void expectBoot_data();
    void expectBoot();
    void bootTextInSentBytes_data();
    void bootTextInSentBytes();
    void twoStationsOnOnePostgres();
    void spoolWhilePostgresIsDown_data();
    void spoolWhilePostgresIsDown();
    void recordInNeitherPlace();

private:
    QString image(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    QString sqliteUrl(const QString& name) const {
        return QStringLiteral("sqlite:") + m_dir.filePath(name);
    }

    // Holds the images, SQLite ledgers and reports, and is the working directory of most runs. It
    // is removed with the test object.
    QTemporaryDir m_dir;
};

void TestRecords::initTestCase() {
    QVERIFY(m_dir.isValid());
    // One content under both names, so the size 20'003 expected in recordedInSqlite() holds for
    // either row. other.img gets different content, which skipFlashed() needs to tell the two
    // images apart.
    const QByteArray content = randomImage(20'003);
    for (const char* name : {"firmware.img", "firmware.fls"})
        QVERIFY(writeFile(image(name), content));
    QVERIFY(writeFile(image("other.img"), randomImage(10'001)));
}

void TestRecords::recordedInSqlite_data() {
    QTest::addColumn<QStringList>("chipArgs");
    QTest::addColumn<QString>("imageName");
    QTest::addColumn<QString>("mac");
    QTest::addColumn<QString>("stage");
    QTest::addColumn<bool>("gains");
    QTest::addColumn<QString>("lot");
    // With records asked for, a live download reads the MAC before the speed switch.
    QTest::newRow("live download") << QStringList{"--bootloader"} << "firmware.img"
                                   << "286DCD010203"
                                   << "secure-boot" << false << "L-7";
    // A label is kept whole, however long.
    QTest::newRow("full flash") << QStringList{"--erase-seconds", "0.1"} << "firmware.fls"
                                << "286DCD010203"
                                << "secure-boot" << true << QString(40000, 'L') + "-end";
}

// Every column as documented, and the report line carries the same facts.
void TestRecords::recordedInSqlite() {
    QFETCH(QStringList, chipArgs);
    QFETCH(QString, imageName);
    QFETCH(QString, mac);
    QFETCH(QString, stage);
    QFETCH(bool, gains);
    QFETCH(QString, lot);
    ChipSim chip;
    QVERIFY(chip.start(chipArgs));
    // The image name differs between the data rows, so each gets a fresh ledger and must find
    // exactly one record in it.
    const QString url = sqliteUrl(QStringLiteral("every-field-%1.sqlite").arg(imageName));
    const QString imagePath = image(qPrintable(imageName));
    // `--report -` puts the report on standard output, where firstReportLine() picks it up below.
    const Run run = runCliIn(
        m_dir.path(), {"flash", "-p", chip.portName(), "-b", "115200", "--no-reset",
                       "--gain-backup", image("backup.txt"), "--ledger", url, "--station-name",
                       "line-1", "--operator", "Zoë", "--lot", lot, "--report", "-", imagePath});
    QVERIFY2(run.exitCode == 0, run.err);
    const QList<BoardRecord> rows = rowsOf(url);
    QCOMPARE(rows.size(), 1);
    const BoardRecord& row = rows.constFirst();
    QVERIFY(!row.attemptKey.isEmpty());
    QCOMPARE(row.station, "line-1");
    // value_or() turns a missing value into a failed comparison; dereferencing an empty optional
    // would be undefined. The ë also shows that a non-ASCII name survives the command line, the
    // database and the JSON report.
    QCOMPARE(row.operatorName.value_or(QString()), "Zoë");
    QCOMPARE(row.lot.value_or(QString()), lot);
    QCOMPARE(row.port, chip.portName());
    // A pty has no USB identity.
    QVERIFY(!row.adapter.id && !row.adapter.usbSerial && !row.adapter.usbLocation);
    QCOMPARE(row.mac.value_or(QString()), mac);
    // The reply is kept exactly when a MAC is expected. It has the dashed form 28-6D-CD-01-02-03,
    // while the mac column has the same digits without dashes.
    QCOMPARE(row.macReply.has_value(), !mac.isEmpty());
    if (row.macReply)
        QVERIFY2(row.macReply->contains("28-6D-CD-01-02-03"), qPrintable(*row.macReply));
    QCOMPARE(row.stage.value_or(QString()), stage);
    QCOMPARE(row.image, imagePath);
    QCOMPARE(row.imageSize, 20'003);
    QCOMPARE(row.imageSha256,
             QCryptographicHash::hash(readFile(imagePath), QCryptographicHash::Sha256).toHex());
    QCOMPARE(row.gainBefore.has_value(), gains);
    QCOMPARE(row.gainAfter.has_value(), gains);
    if (gains) {
        // The table from before the flash is checked by length only; the one after it must equal
        // the defaults exactly.
        QCOMPARE(row.gainBefore->size(), 168);
        QCOMPARE(*row.gainAfter, GainTable::defaults().hex());
    }
    QCOMPARE(row.speed, std::optional<qint32>(115200));
    QVERIFY(row.startedAt.isValid() && row.startedAt <= row.endedAt);
    // The duration must agree with the two time stamps to the millisecond. Rounding absorbs the
    // floating-point error: 12.345 s times 1000 may come out just below 12345 and would lose a
    // millisecond if truncated.
    QCOMPARE(qRound(row.seconds * 1000), int(row.startedAt.msecsTo(row.endedAt)));
    QCOMPARE(row.outcome, BoardOutcome::Success);
    QVERIFY(!row.error);
    QCOMPARE(row.toolVersion, QString::fromLatin1(kTarnwellVersion));

    const QJsonObject report = firstReportLine(run.out);
    QCOMPARE(report.value("station").toString(), row.station);
    // Dereferencing is fine from here on: the comparisons above have already returned from the
    // test if the operator or the lot was missing.
    QCOMPARE(report.value("operator").toString(), *row.operatorName);
    QCOMPARE(report.value("lot").toString(), *row.lot);
    // These keys must be present with an explicit JSON null, matching the empty adapter fields of
    // the record.
    for (const char* key : {"adapter", "usb_serial", "usb_location"})
        QVERIFY2(report.contains(key) && report.value(key).isNull(), key);
    // Without gains both sides become empty strings: a null or missing key through toString(), the
    // empty optional through value_or().
    QCOMPARE(report.value("gain_before").toString(), row.gainBefore.value_or(QString()));
    QCOMPARE(report.value("gain_after").toString(), row.gainAfter.value_or(QString()));
}

void TestRecords::skipFlashed_data() {
    QTest::addColumn<QString>("secondImage");
    QTest::addColumn<QStringList>("outcomes");
    // How many images reach the chip over both runs. A skipped run sends none, so the same image
    // twice gives 1 and two different images give 2.
    QTest::addColumn<int>("images");
    QTest::newRow("same image again: skipped")
        << "firmware.img" << QStringList{"success", "skipped"} << 1;
    QTest::newRow("another image: flashed")
        << "other.img" << QStringList{"success", "success"} << 2;
}

// One chip (one MAC) flashed twice with --skip-flashed; the MAC comes with --before reset.
void TestRecords::skipFlashed() {
    QFETCH(QString, secondImage);
    QFETCH(QStringList, outcomes);
    QFETCH(int, images);
    ChipSim chip;
    QVERIFY(chip.start({}));
    const QString url = sqliteUrl(QStringLiteral("skip-%1.sqlite").arg(secondImage));
    // The chip and the ledger outlive both passes, so the second run finds the first one's success
    // under the same MAC. A skipped board still counts as a good run and exits with 0.
    for (const QString& name : {QStringLiteral("firmware.img"), secondImage}) {
        const Run run = runCliIn(m_dir.path(), {"flash", "-p", chip.portName(), "-b", "115200",
                                                "--no-reset", "--before", "reset", "--ledger", url,
                                                "--skip-flashed", image(qPrintable(name))});
        QVERIFY2(run.exitCode == 0, run.err);
    }
    const QList<BoardRecord> rows = rowsOf(url);
    QCOMPARE(outcomesOf(rows), outcomes);
    // The last row is the second run's, so a skipped attempt must carry the MAC as well.
    QCOMPARE(rows.constLast().mac.value_or(QString()), "286DCD010203");
    // Both runs have ended: what the chip printed is all in the pipe once the first is read.
    QVERIFY(chip.waitForEvent("image ", 10s));
    QCOMPARE(imagesReceived(chip), images);
}

void TestRecords::expectBoot_data() {
    QTest::addColumn<QStringList>("chipArgs");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("outcome");
    // A fixed part of the message, cut off before the measured time or the console lines, which
    // can differ from run to run.
    QTest::addColumn<QByteArray>("shown");
    // The chip restarts 2 s after the image, when the host has its console open again.
    const QStringList restarts{"--bootloader", "--boot-after-transfer"};
    QTest::newRow("seen") << restarts << "simulated firmware" << 0 << "success"
                          << QByteArray(R"(Booted: "simulated firmware" seen after )");
    // Here the chip does restart within the 4 s but does not print the text, so a restart alone
    // must not pass as a boot.
    QTest::newRow("not seen") << restarts << "READY" << 1 << "not-booted"
                              << QByteArray(R"("READY" not seen within 4 s after the image; )"
                                            "last console lines: ");
    QTest::newRow("never restarts")
        << QStringList{"--bootloader"} << "simulated firmware" << 1 << "not-booted"
        << QByteArray(R"("simulated firmware" not seen within 4 s after the image; last console )"
                      "lines: ");
}

void TestRecords::expectBoot() {
    QFETCH(QStringList, chipArgs);
    QFETCH(QString, text);
    QFETCH(int, exitCode);
    QFETCH(QString, outcome);
    QFETCH(QByteArray, shown);
    ChipSim chip;
    QVERIFY(chip.start(chipArgs));
    // The data row's tag becomes part of the file name, so tags in expectBoot_data() must be valid
    // there and differ from each other.
    const QString url = sqliteUrl(QStringLiteral("boot-%1.sqlite").arg(QTest::currentDataTag()));
    const QString report =
        m_dir.filePath(QStringLiteral("boot-%1.jsonl").arg(QTest::currentDataTag()));
    // The 4 given as --boot-timeout is also in the messages expected by expectBoot_data(); change
    // them together. The report goes to a file here, which keeps standard output to the messages
    // searched below.
    const Run run =
        runCliIn(m_dir.path(), {"flash", "-p", chip.portName(), "-b", "115200", "--no-reset",
                                "--expect-boot", text, "--boot-timeout", "4", "--ledger", url,
                                "--report", report, image("firmware.img")});
    QVERIFY2(run.exitCode == exitCode, run.out + run.err);
    QVERIFY2((run.out + run.err).contains(shown), run.out + run.err);
    const QList<BoardRecord> rows = rowsOf(url);
    QCOMPARE(outcomesOf(rows), QStringList{outcome});
    // A record carries an error text exactly when the run failed.
    QCOMPARE(rows.constFirst().error.has_value(), exitCode != 0);
    QCOMPARE(firstReportLine(readFile(report)).value("outcome").toString(), outcome);
}

void TestRecords::bootTextInSentBytes_data() {
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<bool>("seen");
    QTest::addColumn<QString>("lastLines");
    QTest::newRow("across two pieces")
        << QList<QByteArray>{"boot: REA", "DY\r\n"} << true << "boot: READY";
    // The CR ends a line for display, hence two lines joined by " | ", but in the search it
    // remains a byte between REA and DY, so READY is not found.
    QTest::newRow("a CR inside") << QList<QByteArray>{"REA\rDY\n"} << false << "REA | DY";
    // The literal is split after \xff because a hex escape takes every hex digit that follows:
    // written in one piece, the D of DY would become part of it.
    QTest::newRow("a broken byte inside") << QList<QByteArray>{"REA\xff"
                                                               "DY\n"}
                                          << false << QString("REA\uFFFDDY");
    // The length is given because a plain literal would end at the NUL: three letters, the NUL,
    // two letters and the newline make 7 bytes.
    QTest::newRow("a NUL inside") << QList<QByteArray>{QByteArray("REA\0DY\n", 7)} << false
                                  << "REA\\x00DY";
}

// The boot text is looked for in the bytes as the chip sent them, as the raw log has them.
void TestRecords::bootTextInSentBytes() {
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(bool, seen);
    QFETCH(QString, lastLines);
    // One watch takes all pieces in order, so a text cut in two, as in "REA" and "DY", is found
    // only if it remembers the end of the piece before.
    BootWatch watch(QStringLiteral("READY"));
    for (const QByteArray& piece : pieces)
        watch.take(piece);
    QCOMPARE(watch.seen(), seen);
    QCOMPARE(watch.lastLines(), lastLines);
}

// Two flasher processes, eight boards each, on one database at once: none lost or doubled.
void TestRecords::twoStationsOnOnePostgres() {
    QString why;
    const auto postgres = postgresWith(QStringLiteral("line"), why);
    if (!postgres)
        QSKIP(qPrintable(why));
    const QString url = postgres->url(QStringLiteral("line"));
    // Declared after the server and before the processes: destruction runs in reverse, so the
    // processes go first, then the chips, then the database. Holding pointers keeps each simulator
    // in place while the vector grows.
    std::vector<std::unique_ptr<ChipSim>> chips;
    QProcess stations[2];
    QSet<QString> ports;
    for (int station = 0; station < 2; ++station) {
        QStringList arguments{
            "flash",    "-b", "115200",         "--no-reset",
            "--ledger", url,  "--station-name", QStringLiteral("station-%1").arg(station)};
        for (int board = 0; board < 8; ++board) {
            chips.push_back(std::make_unique<ChipSim>());
            QVERIFY(chips.back()->start({"--bootloader"}));
            arguments << "-p" << chips.back()->portName();
            ports.insert(chips.back()->portName());
        }
        // Station 0 is left running while the chips for station 1 are set up. Both processes use
        // the same working directory.
        startCli(stations[station], m_dir.path(), arguments << image("firmware.img"));
    }
    for (QProcess& station : stations) {
        const Run run = finish(station);
        QVERIFY2(run.exitCode == 0, run.err);
    }
    const QList<BoardRecord> rows = rowsOf(url);
    QCOMPARE(rows.size(), 16);
    // Sets expose what the count cannot: one board lost and another recorded twice would still
    // make 16 rows, but not 16 different keys and the full set of ports.
    QSet<QString> keys, recordedPorts;
    QMap<QString, int> perStation;
    for (const BoardRecord& row : rows) {
        keys.insert(row.attemptKey);
        recordedPorts.insert(row.port);
        ++perStation[row.station];
    }
    QCOMPARE(keys.size(), 16);
    QCOMPARE(recordedPorts, ports);
    QCOMPARE(perStation.value("station-0"), 8);
    QCOMPARE(perStation.value("station-1"), 8);
}

// The server stops while the station runs: the next board's record waits in the spool and the
// station says so. Back while the station runs, the server gets it from the station itself;
// otherwise the station ends with 1 and `ledger sync` sends it once, after the restart.
void TestRecords::spoolWhilePostgresIsDown_data() {
    QTest::addColumn<bool>("backWhileRunning");
    QTest::newRow("stopped while down, then synced") << false;
    QTest::newRow("back while running") << true;
}

void TestRecords::spoolWhilePostgresIsDown() {
    QFETCH(bool, backWhileRunning);
    QString why;
    const auto postgres = postgresWith(QStringLiteral("spooled"), why);
    if (!postgres)
        QSKIP(qPrintable(why));
    const QString url = postgres->url(QStringLiteral("spooled"));
    // A folder of its own, so no spool from another test is found and the pattern board* matches
    // nothing until the links below are made.
    QTemporaryDir work;
    QVERIFY(work.isValid());
    ChipSim first, second;
    QVERIFY(first.start({"--bootloader"}));
    QVERIFY(second.start({"--bootloader"}));
    QProcess station;
    startCli(station, work.path(),
             {"station", "--ports", work.filePath("board*"), "-b", "115200", "--no-reset",
              "--ledger", url, image("firmware.img")});
    QByteArray out, err;
    // Collects one output channel into `into` until it contains the text. Earlier output stays
    // there, so a text split over two reads is found, but one already seen matches at once; each
    // wait therefore needs a text that is new to its buffer.
    const auto waitFor = [&](const QByteArray& text, QByteArray& into,
                             QProcess::ProcessChannel from) {
        return QTest::qWaitFor(
            [&] {
                // readAll() reads only the current channel, so it is selected anew on each poll.
                // qWaitFor() runs the event loop in between, which lets QProcess fetch more
                // output.
                station.setReadChannel(from);
                into += station.readAll();
                return into.contains(text);
            },
            kWaitMs);
    };
    QVERIFY(waitFor("Waiting for boards", err, QProcess::StandardError));
    // The new link stands for a board being plugged in: its name matches the --ports pattern, and
    // the station reports and records the link's path as the port.
    QVERIFY(QFile::link(first.portName(), work.filePath("boardA")));
    QVERIFY2(waitFor("boardA: success", out, QProcess::StandardOutput), out);
    // The success message alone does not prove that the record is stored. The server may stop only
    // once the row is there, or the first board's record could end up in the spool too.
    QVERIFY(QTest::qWaitFor([&] { return rowsOf(url).size() == 1; }, kWaitMs));

    postgres->stop();
    QVERIFY(QFile::link(second.portName(), work.filePath("boardB")));
    QVERIFY2(waitFor("boardB: success", out, QProcess::StandardOutput), out);
    QVERIFY2(waitFor("tarnwell-spool.sqlite", err, QProcess::StandardError), err);
    if (backWhileRunning) {
        // The station sends the spool by itself once the server is back.
        QVERIFY(postgres->start());
        QVERIFY2(waitFor("sent to the ledger", err, QProcess::StandardError), err);
        QCOMPARE(rowsOf(url).size(), 2);
    }
    // QProcess::terminate() would send SIGTERM, so the signal goes out directly to imitate Ctrl+C.
    QVERIFY(::kill(pid_t(station.processId()), SIGINT) == 0);
    const Run ended = finish(station);
    // 130 is 128 plus 2, the number of SIGINT: the usual code for an interrupted run. A record
    // left only in the spool makes it 1 instead.
    QCOMPARE(ended.exitCode, backWhileRunning ? 130 : 1);
    // The warning may have been read by an earlier wait or only at the end, so both parts are
    // searched.
    QCOMPARE((err + ended.err).contains("only in the spool"), !backWhileRunning);
    if (!backWhileRunning) {
        // Stopped while the server was down: the record waits in the spool for a sync.
        QVERIFY(postgres->start());
        QCOMPARE(rowsOf(url).size(), 1);
    }

    // The second sync must find nothing left to send and still exit with 0. If the station has
    // already sent the record itself, neither sync may add a row.
    for (int sync = 0; sync < 2; ++sync) {
        const Run synced = runCliIn(work.path(), {"ledger", "sync", "--ledger", url});
        QVERIFY2(synced.exitCode == 0, synced.err);
    }
    const QList<BoardRecord> rows = rowsOf(url);
    QCOMPARE(rows.size(), 2);
    QVERIFY(rows.at(0).attemptKey != rows.at(1).attemptKey);
    // Compared as sets, so the order of the rows does not matter.
    QCOMPARE(QSet<QString>({rows.at(0).port, rows.at(1).port}),
             QSet<QString>({work.filePath("boardA"), work.filePath("boardB")}));
}

// The ledger's folder is missing and the spool's name is taken by a folder: the board flashed,
// but its record is nowhere, and the run says so with exit 1.
void TestRecords::recordInNeitherPlace() {
    ChipSim chip;
    QVERIFY(chip.start({"--bootloader"}));
    const QString workDir = m_dir.filePath(QStringLiteral("nowhere"));
    // Creates the working directory along with the folder that occupies the spool's name, so it
    // has to come before the run.
    QVERIFY(QDir().mkpath(workDir + QStringLiteral("/tarnwell-spool.sqlite")));
    // Given as a plain path, without the sqlite: prefix; the error message expected below names it
    // with the prefix.
    const QString ledger = workDir + QStringLiteral("/missing/ledger.sqlite");
    const Run run = runCliIn(workDir, {"flash", "-p", chip.portName(), "-b", "115200", "--no-reset",
                                       "--ledger", ledger, image("firmware.img")});
    // The exit code covers the record as well as the flash: the message checked next reports
    // success for the image, yet the run must fail.
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains("file success!"), run.err);
    QVERIFY2(run.err.contains("the board's record is lost: ledger sqlite:" + ledger.toUtf8()),
             run.err);
    QVERIFY2(run.err.contains("spool " + workDir.toUtf8() + "/tarnwell-spool.sqlite: "), run.err);
    QVERIFY2(run.err.contains("1 board record(s) are lost: in neither the ledger nor the spool"),
             run.err);
}

// Runs without a GUI. A QCoreApplication is still created, and its event loop serves the waits of
// the spool test.
QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
