// `tarnwell-cli ledger`: its usage errors, and what stats, show, export and sync print for a
// known ledger, run as a script runs them.
#include "CliRun.h"
#include "LedgerFixtures.h"
#include "TestFiles.h"
#include "records/Ledger.h"
#include "records/Spool.h"

#include <QTemporaryDir>
#include <QTest>

namespace {
// "{ledger}" in an argument stands for the test's ledger.
QStringList withLedger(QStringList arguments, const QString& ledger) {
    for (QString& argument : arguments)
        argument.replace(QStringLiteral("{ledger}"), ledger);
    return arguments;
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
    void syncSendsSpool();
};

void TestLedgerCli::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_ledger = m_dir.filePath(QStringLiteral("morning.sqlite"));
    Ledger ledger(LedgerUrl::sqlite(m_ledger));
    for (const BoardRecord& record : LedgerFixtures::morning())
        QVERIFY(ledger.write(record));
}

void TestLedgerCli::usageErrors_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::newRow("no subcommand")
        << QStringList{"ledger"} << "ledger needs 'stats' or 'export' or 'show' or 'sync', got ''";
    QTest::newRow("unknown subcommand")
        << QStringList{"ledger", "frob"}
        << "ledger needs 'stats' or 'export' or 'show' or 'sync', got 'frob'";
    QTest::newRow("no --ledger") << QStringList{"ledger", "stats"}
                                 << "ledger stats needs --ledger URL";
    QTest::newRow("unknown scheme")
        << QStringList{"ledger", "show", "--ledger", "mysql://db/r", "28D0F5000001"}
        << "unsupported ledger URL scheme 'mysql:'";
    QTest::newRow("bad --by") << QStringList{"ledger",   "stats", "--ledger",
                                             "{ledger}", "--by",  "lot"}
                              << "invalid --by 'lot': port or station";
    QTest::newRow("bad --since") << QStringList{"ledger",   "stats",   "--ledger",
                                                "{ledger}", "--since", "yesterday"}
                                 << "invalid --since 'yesterday'";
    QTest::newRow("stats argument") << QStringList{"ledger", "stats", "--ledger", "{ledger}", "x"}
                                    << "ledger stats takes no arguments, got 'x'";
    QTest::newRow("show without MAC") << QStringList{"ledger", "show", "--ledger", "{ledger}"}
                                      << "ledger show needs exactly one MAC";
    QTest::newRow("show bad MAC") << QStringList{"ledger", "show", "--ledger", "{ledger}", "12:34"}
                                  << "invalid MAC '12:34': 12 hex digits";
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
    QTest::newRow("stats")
        << QStringList{"ledger", "stats", "--ledger", "{ledger}"}
        << QString("     boards  attempts  passed  failed  skipped  first-pass yield  boards/h\n"
                   "all       5         6       3       2        1             40.0%       5.0\n"
                   "\n"
                   "Failures by cause:\n"
                   "     cause               attempts\n"
                   "all  failed at download         1\n"
                   "all  failed at sync             1\n"
                   "all  not-booted at boot         1\n");
    QTest::newRow("stats by station")
        << QStringList{"ledger", "stats", "--ledger", "sqlite:{ledger}", "--by", "station"}
        << QString(
               "station  boards  attempts  passed  failed  skipped  first-pass yield  boards/h\n"
               "line-1        3         4       3       0        0             66.7%       3.0\n"
               "line-2        2         2       0       2        1              0.0%      40.0\n"
               "all           5         6       3       2        1             40.0%       5.0\n"
               "\n"
               "Failures by cause:\n"
               "station  cause               attempts\n"
               "line-1   failed at download         1\n"
               "line-2   failed at sync             1\n"
               "line-2   not-booted at boot         1\n");
    const QString byPortSince0803 =
        QString("port          boards  attempts  passed  failed  skipped  first-pass yield  "
                "boards/h\n"
                "/dev/ttyUSB0       3         3       1       2        1             33.3%      "
                " 3.6\n"
                "/dev/ttyUSB1       1         1       1       0        0            100.0%      "
                "60.0\n"
                "all                4         4       2       2        1             50.0%      "
                " 4.3\n"
                "\n"
                "Failures by cause:\n"
                "port          cause               attempts\n"
                "/dev/ttyUSB0  failed at sync             1\n"
                "/dev/ttyUSB0  not-booted at boot         1\n");
    for (const char* since : {"2026-03-01T08:03:00", "2026-03-01T09:03:00+01:00"})
        QTest::newRow(qPrintable(QStringLiteral("stats by port since %1").arg(since)))
            << QStringList{"ledger", "stats", "--ledger", "{ledger}",
                           "--by",   "port",  "--since",  since}
            << byPortSince0803;
    QTest::newRow("stats since a later day")
        << QStringList{"ledger", "stats", "--ledger", "{ledger}", "--since", "2026-03-02"}
        << QString("     boards  attempts  passed  failed  skipped  first-pass yield  boards/h\n"
                   "all       0         0       0       0        0                 -         -\n"
                   "\n"
                   "Failures by cause: none\n");
    QTest::newRow("show") << QStringList{"ledger", "show", "--ledger", "{ledger}",
                                         "28:d0:f5:00:00:02"}
                          << QString("id  started (UTC)        station  port          usb    "
                                     "outcome  seconds  stage     image sha256  error\n"
                                     " 2  2026-03-01 08:02:00  line-1   /dev/ttyUSB1  1-1.4  "
                                     "failed      60.0  download  bbbbbbbbbbbb  failed, "
                                     "\"download\"\n"
                                     " 3  2026-03-01 08:04:00  line-1   /dev/ttyUSB1  1-1.4  "
                                     "success     60.0            bbbbbbbbbbbb\n");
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
        << "no attempt recorded on 28D0F5FFFFFF\n";
    QTest::newRow("ledger unreachable")
        << QStringList{"ledger", "stats", "--ledger", "sqlite:/nonexistent/folder/l.sqlite"}
        << "ledger sqlite:/nonexistent/folder/l.sqlite: unable to open database file";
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

void TestLedgerCli::exportToFile() {
    const QString csv = m_dir.filePath(QStringLiteral("morning.csv"));
    const CliRun toFile = runCli({"ledger", "export", "--ledger", m_ledger, "--csv", csv});
    QCOMPARE(toFile.exitCode, 0);
    QCOMPARE(toFile.out, "Exported 7 attempts to " + csv.toUtf8() + '\n');
    const CliRun toOutput = runCli({"ledger", "export", "--ledger", m_ledger, "--csv", "-"});
    QCOMPARE(toOutput.exitCode, 0);
    QCOMPARE(toOutput.out, readFile(csv));
    // A header and seven attempts, each error holding a line break inside its quotes.
    QCOMPARE(toOutput.out.count("\r\n"), 8);
    QVERIFY(toOutput.out.contains(",\"failed, \"\"download\"\"\nsee log\","));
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

QTEST_GUILESS_MAIN(TestLedgerCli)
#include "tst_ledger_cli.moc"
