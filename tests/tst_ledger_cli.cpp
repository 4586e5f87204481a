// `tarnwell-cli ledger`: its usage errors, and what stats, show, export and sync print for a
// known ledger, run as a script runs them.
#include "CliRun.h"
#include "LedgerFixtures.h"
#include "TestFiles.h"
#include "ledger/Ledger.h"
#include "ledger/Spool.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

namespace {
// "{ledger}" in an argument stands for the test's ledger.
QStringList withLedger(QStringList arguments, const QString& ledger) {
    for (QString& argument : arguments)
        argument.replace(QStringLiteral("{ledger}"), ledger);
    return arguments;
}

// tarnwell-cli run by a user who may not write the ledger: root may write anything, so a test
// run as root runs it as nobody.
CliRun runCliAsReader(const QStringList& arguments) {
    if (::geteuid() != 0)
        return runCli(arguments);
    return runProgram(QStringLiteral("setpriv"),
                      QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", CLI_PATH} +
                          arguments,
                      std::chrono::seconds(10));
}

// The four commands that only read, each with "{ledger}" and "{out}" (a writable folder).
void addReadingCommandRows() {
    QTest::newRow("stats") << QStringList{"ledger", "stats", "--ledger", "{ledger}"};
    QTest::newRow("show") << QStringList{"ledger", "show", "--ledger", "{ledger}", "28D0F5000002"};
    QTest::newRow("export") << QStringList{"ledger",   "export", "--ledger",
                                           "{ledger}", "--csv",  "{out}/day.csv"};
    QTest::newRow("report") << QStringList{"ledger",   "report", "--ledger",
                                           "{ledger}", "--html", "{out}/day.html"};
}

QStringList withFolders(QStringList arguments, const QString& ledger, const QString& out) {
    for (QString& argument : arguments)
        argument.replace(QStringLiteral("{out}"), out);
    return withLedger(arguments, ledger);
}
} // namespace

class TestLedgerCli : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_ledger;

private slots:
    void initTestCase();
    void usageErrors_data();
    void usageErrors();
    void output_data();
    void output();
    void failures_data();
    void failures();
    void exportToFile();
    void exportFiltered_data();
    void exportFiltered();
    void statsJson_data();
    void statsJson();
    void reportWritten();
    void standardOutputUnwritable_data();
    void standardOutputUnwritable();
    void syncSendsSpool();
    void missingLedgerNotCreated_data();
    void missingLedgerNotCreated();
    void readOnlyLedgerRead_data();
    void readOnlyLedgerRead();
};

void TestLedgerCli::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_ledger = m_dir.filePath(QStringLiteral("day.sqlite"));
    Ledger ledger(LedgerUrl::sqlite(m_ledger));
    for (const BoardRecord& record : LedgerFixtures::day())
        QVERIFY(ledger.write(record));
}

void TestLedgerCli::usageErrors_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::newRow("no subcommand")
        << QStringList{"ledger"}
        << "ledger needs 'stats' or 'export' or 'show' or 'report' or 'sync', got ''";
    QTest::newRow("unknown subcommand")
        << QStringList{"ledger", "frob"}
        << "ledger needs 'stats' or 'export' or 'show' or 'report' or 'sync', got 'frob'";
    QTest::newRow("no --ledger") << QStringList{"ledger", "stats"}
                                 << "ledger stats needs --ledger URL";
    QTest::newRow("unknown scheme")
        << QStringList{"ledger", "show", "--ledger", "mysql://db/r", "28D0F5000001"}
        << "unsupported ledger URL scheme 'mysql:'";
    QTest::newRow("bad --by")
        << QStringList{"ledger", "stats", "--ledger", "{ledger}", "--by", "shift"}
        << "invalid --by 'shift': station, port, lot, operator, image, adapter, day, hour";
    QTest::newRow("--by twice") << QStringList{"ledger", "stats", "--ledger", "{ledger}",
                                               "--by",   "lot",   "--by",     "lot"}
                                << "--by 'lot' given twice";
    QTest::newRow("bad --since") << QStringList{"ledger",   "stats",   "--ledger",
                                                "{ledger}", "--since", "yesterday"}
                                 << "invalid --since 'yesterday'";
    QTest::newRow("bad --until on export")
        << QStringList{"ledger", "export", "--ledger", "{ledger}", "--csv", "-", "--until", "3pm"}
        << "invalid --until '3pm'";
    QTest::newRow("--until before --since")
        << QStringList{"ledger", "report",  "--ledger",   "{ledger}", "--html",
                       "r.html", "--since", "2026-03-02", "--until",  "2026-03-01T12:00:00Z"}
        << "--until '2026-03-01T12:00:00Z' is not after --since '2026-03-02'";
    QTest::newRow("report without --html")
        << QStringList{"ledger", "report", "--ledger", "{ledger}"}
        << "ledger report needs --html FILE";
    QTest::newRow("stats argument") << QStringList{"ledger", "stats", "--ledger", "{ledger}", "x"}
                                    << "ledger stats takes no arguments, got 'x'";
    QTest::newRow("show without MAC") << QStringList{"ledger", "show", "--ledger", "{ledger}"}
                                      << "ledger show needs exactly one MAC|SERIAL";
    QTest::newRow("export without --csv") << QStringList{"ledger", "export", "--ledger", "{ledger}"}
                                          << "ledger export needs --csv FILE";
    QTest::newRow("sync bad URL") << QStringList{"ledger", "sync", "--ledger",
                                                 "postgresql://u:secret@db"}
                                  << "no database name";
    QTest::newRow("unknown option")
        << QStringList{"ledger", "sync", "--ledger", "{ledger}", "--x"} << "Unknown option 'x'";
}

void TestLedgerCli::usageErrors() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    const CliRun run = runCli(withLedger(arguments, m_ledger));
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(error.toUtf8()), run.err);
    QVERIFY2(!run.err.contains("secret"), run.err);
    QVERIFY(run.out.isEmpty());
}

void TestLedgerCli::output_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");
    // Counted by hand from LedgerFixtures::day().
    const QString noMacNote = QStringLiteral(
        "\nBoards are counted by their MAC: 2 attempts without a MAC are counted as no board.\n");
    QTest::newRow("stats")
        << QStringList{"ledger", "stats", "--ledger", "{ledger}"}
        << "     boards  attempts  no MAC  passed  failed  skipped  first-pass yield  boards/h\n"
           "all       4         8       2       3       1        1             50.0%       3.0\n" +
               noMacNote +
               "\n"
               "Failures by cause:\n"
               "     cause               attempts\n"
               "all  failed at download         1\n"
               "all  failed at sync             1\n"
               "all  not-booted at boot         1\n"
               "all  sync-timeout               1\n";
    QTest::newRow("stats by station")
        << QStringList{"ledger", "stats", "--ledger", "sqlite:{ledger}", "--by", "station"}
        << "station  boards  attempts  no MAC  passed  failed  skipped  first-pass yield  "
           "boards/h\n"
           "line-1        3         5       1       3       0        0             66.7%       "
           "2.2\n"
           "line-2        1         3       1       0       1        1              0.0%       "
           "1.0\n"
           "all           4         8       2       3       1        1             50.0%       "
           "3.0\n" +
               noMacNote +
               "\n"
               "Failures by cause:\n"
               "station  cause               attempts\n"
               "line-1   failed at download         1\n"
               "line-2   failed at sync             1\n"
               "line-2   not-booted at boot         1\n"
               "line-2   sync-timeout               1\n";
    // B's first attempt in the range is its success on /dev/ttyUSB1.
    const QString byPortSince0803 =
        "port          boards  attempts  no MAC  passed  failed  skipped  first-pass yield  "
        "boards/h\n"
        "/dev/ttyUSB0       2         4       2       1       1        1             50.0%       "
        "1.7\n"
        "/dev/ttyUSB1       1         2       0       1       0        0            100.0%       "
        "0.9\n"
        "all                3         6       2       2       1        1             66.7%       "
        "2.3\n" +
        noMacNote +
        "\n"
        "Failures by cause:\n"
        "port          cause               attempts\n"
        "/dev/ttyUSB0  failed at sync             1\n"
        "/dev/ttyUSB0  not-booted at boot         1\n"
        "/dev/ttyUSB1  sync-timeout               1\n";
    for (const char* since : {"2026-03-01T08:03:00", "2026-03-01T09:03:00+01:00"})
        QTest::newRow(qPrintable(QStringLiteral("stats by port since %1").arg(since)))
            << QStringList{"ledger", "stats", "--ledger", "{ledger}",
                           "--by",   "port",  "--since",  since}
            << byPortSince0803;
    QTest::newRow("stats by lot and station until 09:00")
        << QStringList{"ledger", "stats", "--ledger", "{ledger}", "--by",
                       "lot",    "--by",  "station",  "--until",  "2026-03-01T09:00:00Z"}
        << QString(
               "lot  station  boards  attempts  no MAC  passed  failed  skipped  first-pass yield  "
               "boards/h\n"
               "-    line-1        1         1       0       1       0        0            100.0%  "
               "     2.0\n"
               "L1   line-1        2         3       0       2       0        0             50.0%  "
               "    24.0\n"
               "L2   line-2        1         2       1       0       1        1              0.0%  "
               "    20.0\n"
               "all                4         6       1       3       1        1             50.0%  "
               "     4.0\n"
               "\n"
               "Boards are counted by their MAC: 1 attempt without a MAC is counted as no board.\n"
               "\n"
               "Failures by cause:\n"
               "lot  station  cause               attempts\n"
               "L1   line-1   failed at download         1\n"
               "L2   line-2   failed at sync             1\n"
               "L2   line-2   not-booted at boot         1\n");
    QTest::newRow("stats since a later day")
        << QStringList{"ledger", "stats", "--ledger", "{ledger}", "--since", "2026-03-02"}
        << QString("     boards  attempts  no MAC  passed  failed  skipped  first-pass yield  "
                   "boards/h\n"
                   "all       0         0       0       0       0        0                 -       "
                   "  -\n"
                   "\n"
                   "Failures by cause: none\n");
    const QString boardB =
        "id  started (UTC)        station  port          usb    outcome  seconds  stage     "
        "image sha256  error\n"
        " 2  2026-03-01 08:02:00  line-1   /dev/ttyUSB1  1-1.4  failed      60.0  download  "
        "bbbbbbbbbbbb  failed, \"download\"\n"
        " 3  2026-03-01 08:04:00  line-1   /dev/ttyUSB1  1-1.4  success     60.0            "
        "bbbbbbbbbbbb\n";
    QTest::newRow("show by MAC")
        << QStringList{"ledger", "show", "--ledger", "{ledger}", "28:d0:f5:00:00:02"}
        << boardB +
               " 8  2026-03-01 09:10:00  line-2   /dev/ttyUSB1         failed      60.0  rom       "
               "cccccccccccc  failed, \"rom\"\n";
    QTest::newRow("show by adapter serial")
        << QStringList{"ledger", "show", "--ledger", "{ledger}", "5A7B0C"} << boardB;
}

void TestLedgerCli::output() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    const CliRun run = runCli(withLedger(arguments, m_ledger));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(QString::fromUtf8(run.out), expected);
    QVERIFY2(run.err.isEmpty(), run.err);
}

void TestLedgerCli::failures_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::newRow("unknown board")
        << QStringList{"ledger", "show", "--ledger", "{ledger}", "28D0F5FFFFFF"}
        << "no attempt recorded on 28D0F5FFFFFF (as a MAC or an adapter's serial number)\n";
    QTest::newRow("unknown adapter")
        << QStringList{"ledger", "show", "--ledger", "{ledger}", "12:34"}
        << "no attempt recorded through an adapter with serial number '12:34'\n";
    QTest::newRow("report unwritable")
        << QStringList{"ledger",   "report", "--ledger",
                       "{ledger}", "--html", "/nonexistent/folder/r.html"}
        << "cannot write /nonexistent/folder/r.html";
    QTest::newRow("ledger unreachable")
        << QStringList{"ledger", "stats", "--ledger", "sqlite:/nonexistent/folder/l.sqlite"}
        << "ledger sqlite:/nonexistent/folder/l.sqlite: no such file: /nonexistent/folder/l.sqlite";
    QTest::newRow("export unwritable")
        << QStringList{"ledger",   "export", "--ledger",
                       "{ledger}", "--csv",  "/nonexistent/folder/out.csv"}
        << "cannot write /nonexistent/folder/out.csv";
    QTest::newRow("postgres down") << QStringList{"ledger",   "sync",
                                                  "--ledger", "postgresql://u:secret@127.0.0.1:1/r",
                                                  "--spool",  "{ledger}.spool"}
                                   << "ledger postgresql://u@127.0.0.1:1/r: ";
}

void TestLedgerCli::failures() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    const CliRun run = runCli(withLedger(arguments, m_ledger));
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(error.toUtf8()), run.err);
    QVERIFY2(!run.err.contains("secret"), run.err);
}

void TestLedgerCli::standardOutputUnwritable_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<DeadOutput>("output");
    QTest::addColumn<QString>("reason");
    const QStringList stats{"ledger", "stats", "--ledger", "{ledger}"};
    const QStringList csv{"ledger", "export", "--ledger", "{ledger}", "--csv", "-"};
    const QStringList show{"ledger", "show", "--ledger", "{ledger}", "28D0F5000002"};
    QTest::newRow("stats, full disk") << stats << DeadOutput::FullDisk << "No space left";
    QTest::newRow("stats, reader gone") << stats << DeadOutput::ReaderGone << "Broken pipe";
    QTest::newRow("CSV, full disk") << csv << DeadOutput::FullDisk << "No space left";
    QTest::newRow("CSV, reader gone") << csv << DeadOutput::ReaderGone << "Broken pipe";
    QTest::newRow("show, full disk") << show << DeadOutput::FullDisk << "No space left";
}

// What could not be printed is no success: said, and exit status 1.
void TestLedgerCli::standardOutputUnwritable() {
    QFETCH(QStringList, arguments);
    QFETCH(DeadOutput, output);
    QFETCH(QString, reason);
    const CliRun run = runCliInto(output, withLedger(arguments, m_ledger));
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains("standard output: " + reason.toUtf8()), run.err);
}

void TestLedgerCli::exportToFile() {
    const QString csv = m_dir.filePath(QStringLiteral("day.csv"));
    const CliRun toFile = runCli({"ledger", "export", "--ledger", m_ledger, "--csv", csv});
    QCOMPARE(toFile.exitCode, 0);
    QCOMPARE(toFile.out, "Exported 9 attempts to " + csv.toUtf8() + '\n');
    const CliRun toOutput = runCli({"ledger", "export", "--ledger", m_ledger, "--csv", "-"});
    QCOMPARE(toOutput.exitCode, 0);
    QCOMPARE(toOutput.out, readFile(csv));
    // A header and nine attempts, each error holding a line break inside its quotes.
    QCOMPARE(toOutput.out.count("\r\n"), 10);
    QVERIFY(toOutput.out.contains(",\"failed, \"\"download\"\"\nsee log\","));
}

void TestLedgerCli::exportFiltered_data() {
    QTest::addColumn<QStringList>("filter");
    QTest::addColumn<QStringList>("keys"); // the attempt keys exported, in the order written
    QTest::newRow("lot") << QStringList{"--lot", "L2"} << QStringList{"k4", "k5", "k6", "k8"};
    QTest::newRow("station and image")
        << QStringList{"--station", "line-1", "--image", "app-2.img"} << QStringList{"k9"};
    QTest::newRow("a day as the end takes it whole")
        << QStringList{"--since", "2026-03-01T09:00:00Z", "--until", "2026-03-01"}
        << QStringList{"k8", "k9"};
    QTest::newRow("nothing") << QStringList{"--lot", "L9"} << QStringList{};
}

void TestLedgerCli::exportFiltered() {
    QFETCH(QStringList, filter);
    QFETCH(QStringList, keys);
    const CliRun run =
        runCli(QStringList{"ledger", "export", "--ledger", m_ledger, "--csv", "-"} + filter);
    QCOMPARE(run.exitCode, 0);
    QStringList exported;
    for (const char* key : {"k1", "k2", "k3", "k4", "k5", "k6", "k7", "k8", "k9"}) {
        if (run.out.contains(QByteArray(",") + key + ","))
            exported << key;
    }
    QCOMPARE(exported, keys);
    QVERIFY(run.out.startsWith("id,station,"));
}

void TestLedgerCli::statsJson_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("groups"); // each "key,...: boards/attempts/without MAC"
    QTest::addColumn<QString>("total");
    QTest::newRow("whole day") << QStringList{} << QStringList{} << "4/8/2";
    QTest::newRow("by lot, lot L2")
        << QStringList{"--by", "lot", "--lot", "L2"} << QStringList{"L2: 2/3/1"} << "2/3/1";
    QTest::newRow("by day and station")
        << QStringList{"--by", "day", "--by", "station"}
        << QStringList{"2026-03-01,line-1: 3/5/1", "2026-03-01,line-2: 1/3/1"} << "4/8/2";
}

// Other tools read the same figures as JSON, null keys as null.
void TestLedgerCli::statsJson() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, groups);
    QFETCH(QString, total);
    const CliRun run =
        runCli(QStringList{"ledger", "stats", "--ledger", m_ledger, "--json"} + arguments);
    QCOMPARE(run.exitCode, 0);
    QJsonParseError error;
    const QJsonObject stats = QJsonDocument::fromJson(run.out, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    const auto figures = [](const QJsonObject& group) {
        return QStringLiteral("%1/%2/%3")
            .arg(group.value("boards").toInt())
            .arg(group.value("attempts").toInt())
            .arg(group.value("attempts_without_mac").toInt());
    };
    QStringList read;
    const QJsonArray by = stats.value("by").toArray();
    for (const QJsonValue& value : stats.value("groups").toArray()) {
        const QJsonObject group = value.toObject();
        QStringList keys;
        for (const QJsonValue& name : by)
            keys << group.value("keys").toObject().value(name.toString()).toString();
        read << keys.join(',') + ": " + figures(group);
    }
    QCOMPARE(read, groups);
    QCOMPARE(figures(stats.value("total").toObject()), total);
    QCOMPARE(stats.value("total").toObject().value("first_pass_yield").isNull(),
             stats.value("total").toObject().value("boards").toInt() == 0);
}

void TestLedgerCli::reportWritten() {
    const QString html = m_dir.filePath(QStringLiteral("report.html"));
    const CliRun run =
        runCli({"ledger", "report", "--ledger", m_ledger, "--html", html, "--station", "line-1"});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, "Wrote the report on 3 boards (5 attempts) to " + html.toUtf8() + '\n');
    const QByteArray page = readFile(html);
    QVERIFY(page.startsWith("<!DOCTYPE html>"));
    QCOMPARE(page.count("<svg"), 5);
    QVERIFY(page.contains("station line-1"));
}

void TestLedgerCli::syncSendsSpool() {
    const QString target = m_dir.filePath(QStringLiteral("synced.sqlite"));
    const QString spoolPath = m_dir.filePath(QStringLiteral("spool.sqlite"));
    const QStringList sync{"ledger", "sync", "--ledger", target, "--spool", spoolPath};
    const CliRun nothing = runCli(sync);
    QCOMPARE(nothing.exitCode, 0);
    QCOMPARE(nothing.out,
             "Sent 0 records from " + spoolPath.toUtf8() + " to sqlite:" + target.toUtf8() + '\n');
    Spool spool(spoolPath);
    for (const BoardRecord& record : LedgerFixtures::morning())
        spool.add(record, LedgerUrl::sqlite(target));
    const CliRun sent = runCli(sync);
    QCOMPARE(sent.exitCode, 0);
    QCOMPARE(sent.out,
             "Sent 7 records from " + spoolPath.toUtf8() + " to sqlite:" + target.toUtf8() + '\n');
    QCOMPARE(spool.size(), 0);
    QCOMPARE(Ledger(LedgerUrl::sqlite(target)).attempts().size(), LedgerFixtures::morning().size());
}

void TestLedgerCli::missingLedgerNotCreated_data() {
    QTest::addColumn<QStringList>("arguments");
    addReadingCommandRows();
}

// A mistyped ledger is named, never made as an empty one.
void TestLedgerCli::missingLedgerNotCreated() {
    QFETCH(QStringList, arguments);
    const QString missing = m_dir.filePath(QStringLiteral("mistyped.sqlite"));
    const CliRun run = runCli(withFolders(arguments, missing, m_dir.path()));
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains("no such file: " + missing.toUtf8()), run.err);
    QVERIFY(!QFileInfo::exists(missing));
}

void TestLedgerCli::readOnlyLedgerRead_data() {
    QTest::addColumn<QStringList>("arguments");
    addReadingCommandRows();
}

// A ledger file nobody may write, in a folder nobody may write, is read as it is and left so.
void TestLedgerCli::readOnlyLedgerRead() {
    QFETCH(QStringList, arguments);
    QTemporaryDir place;
    QVERIFY(place.isValid());
    const QString folder = place.filePath(QStringLiteral("locked"));
    const QString out = place.filePath(QStringLiteral("out"));
    const QString ledger = folder + QStringLiteral("/day.sqlite");
    QVERIFY(QDir().mkpath(folder) && QDir().mkpath(out));
    QVERIFY(QFile::copy(m_ledger, ledger));
    const QByteArray before = readFile(ledger);
    const auto everyone = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    const auto entered = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    QVERIFY(QFile::setPermissions(ledger, everyone));
    QVERIFY(QFile::setPermissions(folder, everyone | entered));
    QVERIFY(QFile::setPermissions(place.path(), everyone | entered | QFile::WriteOwner));
    QVERIFY(QFile::setPermissions(out, everyone | entered | QFile::WriteOwner | QFile::WriteGroup |
                                           QFile::WriteOther));
    const CliRun run = runCliAsReader(withFolders(arguments, ledger, out));
    QFile::setPermissions(folder, everyone | entered | QFile::WriteOwner);
    QVERIFY2(run.exitCode == 0, run.err);
    QVERIFY2(run.err.isEmpty(), run.err);
    QVERIFY(!run.out.isEmpty());
    QCOMPARE(readFile(ledger), before);
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"day.sqlite"});
}

QTEST_GUILESS_MAIN(TestLedgerCli)
#include "tst_ledger_cli.moc"
