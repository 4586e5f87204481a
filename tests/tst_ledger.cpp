// The production records: URLs, the schema and its versions, every column through SQLite and a
// throwaway PostgreSQL, the attempt key, concurrent stations, the spool, statistics and export.
#include "ChipSim.h"
#include "CliRun.h"
#include "FrozenRelay.h"
#include "LedgerFixtures.h"
#include "PostgresCluster.h"
#include "TestFiles.h"
#include "board/BoardColumns.h"
#include "board/BoardReport.h"
#include "board/Csv.h"
#include "ledger/Ledger.h"
#include "ledger/LedgerSchema.h"
#include "ledger/LedgerWriter.h"
#include "ledger/RecordKeeper.h"
#include "ledger/Spool.h"
#include "sql/SqliteStatement.h"
#include "sql/StatementCut.h"
#include "sql/StatementGuard.h"
#include "values/Failure.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <thread>

using namespace LedgerFixtures;

Q_DECLARE_METATYPE(BoardRecord)

namespace {
const QString kSqlite = QStringLiteral("sqlite");
const QString kPostgres = QStringLiteral("postgresql");
// A hang check, not a speed goal: far above the statement limit.
constexpr qint64 kHangBoundMs = 15000;
// The 2 s an interrupt is given, with a margin for a loaded machine.
constexpr qint64 kInterruptBoundMs = 3000;

// What ails the ledger while a board is flashed.
enum class LedgerTrouble {
    PostgresFrozenAtStart, // the server, named by four addresses, stops answering before the
                           // run connects: each address has its own connect time
    PostgresFrozenMidRun,  // ... while a board is flashed, the connection open
    SqliteLocked,          // another process holds the ledger's write lock
    SqliteAndSpoolLocked,  // ... and the spool's: the row has nowhere to go
};

QString troubleName(LedgerTrouble trouble) {
    switch (trouble) {
    case LedgerTrouble::PostgresFrozenAtStart:
        return QStringLiteral("postgresql frozen at start");
    case LedgerTrouble::PostgresFrozenMidRun:
        return QStringLiteral("postgresql frozen mid-run");
    case LedgerTrouble::SqliteLocked:
        return QStringLiteral("sqlite locked");
    case LedgerTrouble::SqliteAndSpoolLocked:
        return QStringLiteral("sqlite and spool locked");
    }
    return {};
}

// Each trouble with flash and station, Ctrl-C and SIGTERM.
void addTroubleRows(std::initializer_list<LedgerTrouble> troubles) {
    QTest::addColumn<LedgerTrouble>("trouble");
    QTest::addColumn<bool>("station");
    QTest::addColumn<int>("signal");
    for (const LedgerTrouble trouble : troubles)
        for (const bool station : {false, true})
            for (const int signal : {SIGINT, SIGTERM})
                QTest::newRow(
                    qPrintable(QStringLiteral("%1, %2, %3")
                                   .arg(troubleName(trouble), station ? "station" : "flash",
                                        signal == SIGINT ? "Ctrl-C" : "SIGTERM")))
                    << trouble << station << signal;
}

// Another process's write transaction on an SQLite file, held until destroyed.
class SqliteWriteLock {
public:
    explicit SqliteWriteLock(const QString& path)
        : m_name(QStringLiteral("lock-%1").arg(path)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        m_held = db.open() && QSqlQuery(db).exec(QStringLiteral("BEGIN IMMEDIATE"));
    }
    ~SqliteWriteLock() {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    SqliteWriteLock(const SqliteWriteLock&) = delete;
    SqliteWriteLock& operator=(const SqliteWriteLock&) = delete;

    bool isHeld() const { return m_held; }

private:
    QString m_name;
    bool m_held = false;
};

BoardRecord numberedBoard(int n) {
    BoardRecord record = bareRecord();
    record.attemptKey = QStringLiteral("board-%1").arg(n);
    return record;
}

// The text of the Failure `run` throws; empty when it throws none.
template <typename Run> QString failureOf(Run run) {
    try {
        run();
    } catch (const Failure& failure) {
        return failure.text();
    }
    return {};
}

// Runs one statement over a connection of the test's own, outside the ledger's code; `read`
// sees its result.
template <typename Read> bool queryRaw(const LedgerUrl& url, const QString& sql, Read read) {
    const QString name = QStringLiteral("raw");
    bool done = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(url.kind == LedgerUrl::Kind::Sqlite
                                                        ? QStringLiteral("QSQLITE")
                                                        : QStringLiteral("QPSQL"),
                                                    name);
        db.setDatabaseName(url.kind == LedgerUrl::Kind::Sqlite ? url.path : url.database);
        db.setHostName(url.host);
        db.setPort(url.port.value_or(-1));
        db.setUserName(url.user);
        db.setPassword(url.password);
        QSqlQuery query(db);
        done = db.open() && query.exec(sql);
        if (done)
            read(query);
    }
    QSqlDatabase::removeDatabase(name);
    return done;
}

bool execRaw(const LedgerUrl& url, const QString& sql) {
    return queryRaw(url, sql, [](QSqlQuery&) {});
}

// Whether another client than the test holds an idle connection to the PostgreSQL database.
bool isConnectedTo(const LedgerUrl& url) {
    int others = 0;
    queryRaw(url,
             QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = "
                            "current_database() AND pid <> pg_backend_pid() AND state = 'idle'"),
             [&](QSqlQuery& query) { others = query.next() ? query.value(0).toInt() : 0; });
    return others > 0;
}

// Starts `flash` on the chip's port, or `station` on a link to it in `work`; `arguments` follow
// the speed.
void startOnBoard(QProcess& cli, const QTemporaryDir& work, const ChipSim& chip, bool station,
                  const QStringList& arguments) {
    const QString link = work.filePath(QStringLiteral("board1"));
    const QStringList where =
        station ? QStringList{"station", "--ports", work.filePath(QStringLiteral("board*"))}
                : QStringList{"flash", "-p", chip.portName()};
    QVERIFY(!station || QFile::link(chip.portName(), link));
    cli.setWorkingDirectory(work.path());
    cli.start(QStringLiteral(CLI_PATH), where + QStringList{"-b", "115200"} + arguments);
}

// Sends `signal`: the process ends of itself within its bound.
void interruptInTime(QProcess& cli, int signal) {
    QElapsedTimer clock;
    clock.start();
    QVERIFY(interrupt(cli, signal));
    QVERIFY(cli.waitForFinished(int(2 * kHangBoundMs)));
    QVERIFY2(clock.elapsed() < kInterruptBoundMs, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
}

// After an interrupted run: `rows` rows in the ledger and the spool together, one of them the
// interrupted board's; a row only in the spool makes the exit status 1, else it is the signal's.
void checkInterruptedRows(const QProcess& cli, const QByteArray& err, int signal,
                          const LedgerUrl& ledger, const QString& spoolPath, qsizetype rows) {
    QList<BoardRecord> found = Ledger(ledger).attempts();
    const qsizetype inLedger = found.size();
    if (QFileInfo::exists(spoolPath))
        found += Ledger(LedgerUrl::sqlite(spoolPath)).attempts();
    QCOMPARE(found.size(), rows);
    QCOMPARE(std::count_if(
                 found.cbegin(), found.cend(),
                 [](const BoardRecord& row) { return row.outcome == BoardOutcome::Interrupted; }),
             1);
    const bool onlyInSpool = found.size() > inLedger;
    QVERIFY2(cli.exitCode() == (onlyInSpool ? 1 : 128 + signal), err);
    QVERIFY2(!onlyInSpool || err.contains("only in the spool"), err);
}

// An SQLite database in memory on a Qt connection of its own, closed when destroyed.
class MemorySqlite {
public:
    MemorySqlite() {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kName);
        db.setDatabaseName(QStringLiteral(":memory:"));
        db.open();
    }
    ~MemorySqlite() {
        database().close();
        QSqlDatabase::removeDatabase(kName);
    }
    MemorySqlite(const MemorySqlite&) = delete;
    MemorySqlite& operator=(const MemorySqlite&) = delete;

    QSqlDatabase database() const { return QSqlDatabase::database(kName, false); }

private:
    static inline const QString kName = QStringLiteral("memory");
};

void addBackendRows(const char* name) {
    for (const QString& backend : {kSqlite, kPostgres})
        QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(backend, name))) << backend;
}
} // namespace

Q_DECLARE_METATYPE(LedgerTrouble)
Q_DECLARE_METATYPE(Ledger::Access)

class TestLedger : public QObject {
    Q_OBJECT

private:
    // A new, empty database of that kind; nothing when PostgreSQL cannot run here.
    std::optional<LedgerUrl> freshLedger(const QString& backend);
    QString postgresUnavailable() const;

    QTemporaryDir m_dir;
    std::unique_ptr<PostgresCluster> m_postgres;
    int m_databases = 0;

private slots:
    void initTestCase();
    void cleanupTestCase();
    void urlParsed_data();
    void urlParsed();
    void urlRefused_data();
    void urlRefused();
    void urlShown_data();
    void urlShown();
    void reportLineMatchesRow_data();
    void reportLineMatchesRow();
    void everyColumnRoundTrip_data();
    void everyColumnRoundTrip();
    void attemptWrittenOnce_data();
    void attemptWrittenOnce();
    void newerSchemaRefused_data();
    void newerSchemaRefused();
    void olderSchemaUpgraded_data();
    void olderSchemaUpgraded();
    void indexesUpgraded_data();
    void indexesUpgraded();
    void releasedVersion2Upgraded_data();
    void releasedVersion2Upgraded();
    void invalidRecordRefused_data();
    void invalidRecordRefused();
    void isFlashedWith_data();
    void isFlashedWith();
    void stats_data();
    void stats();
    void firstAttemptKept_data();
    void firstAttemptKept();
    void statsRolledUp_data();
    void statsRolledUp();
    void durations_data();
    void durations();
    void statsKeyTexts_data();
    void statsKeyTexts();
    void sqliteStatementReads_data();
    void sqliteStatementReads();
    void sqliteStatementFails_data();
    void sqliteStatementFails();
    void sqliteStatementNeedsSqlite_data();
    void sqliteStatementNeedsSqlite();
    void findByFilterAndAdapter_data();
    void findByFilterAndAdapter();
    void exportCsv_data();
    void exportCsv();
    void csvFormulaGuard_data();
    void csvFormulaGuard();
    void postgresPassword_data();
    void postgresPassword();
    void twoStationsAtOnce();
    void unreachableLedgerSpools();
    void recordInNeitherPlace_data();
    void recordInNeitherPlace();
    void spooledRowAlreadySentNotDoubled();
    void postgresStoppedMidRun();
    void frozenLedgerSpools_data();
    void frozenLedgerSpools();
    void stoppedKeeperCutsStuckWrite_data();
    void stoppedKeeperCutsStuckWrite();
    void syncWithFrozenLedgerEnds();
    void interruptWithTroubledLedger_data();
    void interruptWithTroubledLedger();
    void interruptAskingTroubledLedger_data();
    void interruptAskingTroubledLedger();
    void spoolBelongsToItsLedger_data();
    void spoolBelongsToItsLedger();
    void spoolRefusedAsLedger_data();
    void spoolRefusedAsLedger();
    void concurrentSyncsAddUp();
    void chipTextStored_data();
    void chipTextStored();
    void refusedRowLeavesSpoolMoving_data();
    void refusedRowLeavesSpoolMoving();
    void refusedRowsNamedInTheWritersNote_data();
    void refusedRowsNamedInTheWritersNote();
    void interruptedRowKeepsMacAndSpeed_data();
    void interruptedRowKeepsMacAndSpeed();
    void readingLeavesSchemaAlone_data();
    void readingLeavesSchemaAlone();
    void readingRefusesWrites_data();
    void readingRefusesWrites();
    void statementLimitByAccess_data();
    void statementLimitByAccess();
    void statsTimedOutAmongRows();

private:
    // The test's PostgreSQL ledger reached through a relay that the test can freeze.
    struct Relayed {
        LedgerUrl direct;
        LedgerUrl relayed;
        QString relayedText; // with the password, for the command line
        std::unique_ptr<FrozenRelay> relay;
    };
    std::optional<Relayed> relayedLedger();
    // A ledger in `trouble` for a command-line run in `work`, frozen already when the trouble
    // comes at start; nothing when PostgreSQL cannot run here.
    struct TroubledLedger {
        LedgerUrl direct;   // for the test's own look
        QString ledgerText; // for --ledger
        QString spoolPath;
        std::optional<Relayed> relayed;
        std::vector<std::unique_ptr<SqliteWriteLock>> locks;
    };
    std::optional<TroubledLedger> troubledLedger(LedgerTrouble trouble, const QTemporaryDir& work);
};

void TestLedger::initTestCase() {
    QVERIFY(m_dir.isValid());
    if (!PostgresCluster::serverBinaries().isEmpty())
        m_postgres = std::make_unique<PostgresCluster>();
    if (const QString why = postgresUnavailable(); !why.isEmpty())
        qWarning("PostgreSQL tests skipped: %s", qPrintable(why));
}

void TestLedger::cleanupTestCase() {
    m_postgres.reset();
}

QString TestLedger::postgresUnavailable() const {
    if (!m_postgres)
        return QStringLiteral("no PostgreSQL server under /usr/lib/postgresql/*/bin");
    return m_postgres->error();
}

std::optional<LedgerUrl> TestLedger::freshLedger(const QString& backend) {
    const QString name = QStringLiteral("ledger%1").arg(++m_databases);
    if (backend == kSqlite)
        return LedgerUrl::sqlite(m_dir.filePath(name + QStringLiteral(".sqlite")));
    if (!postgresUnavailable().isEmpty() || !m_postgres->createDatabase(name))
        return std::nullopt;
    return LedgerUrl::parse(m_postgres->url(name));
}

#define FRESH_LEDGER_OR_SKIP(url, backend)                                                         \
    const auto url = freshLedger(backend);                                                         \
    if (!url)                                                                                      \
        QSKIP(qPrintable("PostgreSQL unavailable: " + postgresUnavailable()));

void TestLedger::urlParsed_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("postgres");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port"); // 0: none
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("display");
    QTest::newRow("sqlite: path") << "sqlite:records/line.sqlite" << false << "records/line.sqlite"
                                  << ""
                                  << ""
                                  << "" << 0 << ""
                                  << "sqlite:records/line.sqlite";
    QTest::newRow("bare path") << "/var/lib/tarnwell/ledger.db" << false
                               << "/var/lib/tarnwell/ledger.db"
                               << ""
                               << ""
                               << "" << 0 << ""
                               << "sqlite:/var/lib/tarnwell/ledger.db";
    QTest::newRow("drive letter") << "C:/ledger.db" << false << "C:/ledger.db"
                                  << ""
                                  << ""
                                  << "" << 0 << ""
                                  << "sqlite:C:/ledger.db";
    QTest::newRow("host and database") << "postgresql://db.line/records" << true << ""
                                       << ""
                                       << ""
                                       << "db.line" << 0 << "records"
                                       << "postgresql://db.line/records";
    QTest::newRow("everything") << "postgresql://ana:s3cret@db.line:5433/records" << true << ""
                                << "ana"
                                << "s3cret"
                                << "db.line" << 5433 << "records"
                                << "postgresql://ana@db.line:5433/records";
    QTest::newRow("percent-encoded")
        << "postgresql://an%40a:p%3Aw%2F%25@db/rec%20ords" << true << ""
        << "an@a"
        << "p:w/%"
        << "db" << 0 << "rec ords"
        << "postgresql://an@a@db/rec ords";
    QTest::newRow("@ in password") << "postgresql://ana:a@b@db/r" << true << ""
                                   << "ana"
                                   << "a@b"
                                   << "db" << 0 << "r"
                                   << "postgresql://ana@db/r";
    QTest::newRow("IPv6 and port") << "postgresql://u@[::1]:6000/r" << true << ""
                                   << "u"
                                   << ""
                                   << "::1" << 6000 << "r"
                                   << "postgresql://u@[::1]:6000/r";
}

void TestLedger::urlParsed() {
    QFETCH(QString, text);
    QFETCH(bool, postgres);
    QFETCH(QString, path);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, database);
    QFETCH(QString, display);
    const LedgerUrl url = LedgerUrl::parse(text);
    QCOMPARE(url.kind == LedgerUrl::Kind::Postgres, postgres);
    QCOMPARE(url.path, path);
    QCOMPARE(url.user, user);
    QCOMPARE(url.password, password);
    QCOMPARE(url.host, host);
    QCOMPARE(url.port.value_or(0), port);
    QCOMPARE(url.database, database);
    QCOMPARE(url.displayText(), display);
}

void TestLedger::urlRefused_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    QTest::newRow("empty") << ""
                           << "empty ledger URL";
    QTest::newRow("sqlite: alone") << "sqlite:"
                                   << "sqlite: needs a file path";
    QTest::newRow("other scheme") << "mysql://u:secret@db/r"
                                  << "unsupported ledger URL scheme 'mysql:'";
    QTest::newRow("postgres short scheme") << "postgres://db/r"
                                           << "unsupported ledger URL scheme 'postgres:'";
    QTest::newRow("no database") << "postgresql://u:secret@db"
                                 << "no database name";
    QTest::newRow("empty database") << "postgresql://db/"
                                    << "no database name";
    QTest::newRow("slash in database") << "postgresql://db/a/b"
                                       << "'/' in the database name";
    QTest::newRow("no host") << "postgresql://u:secret@/r"
                             << "no host";
    QTest::newRow("port not a number") << "postgresql://db:x5/r"
                                       << "port 'x5'";
    QTest::newRow("port too big") << "postgresql://db:65536/r"
                                  << "port '65536'";
    QTest::newRow("bad escape") << "postgresql://u:se%zzcret@db/r"
                                << "bad percent escape in the password";
    QTest::newRow("options") << "postgresql://db/r?sslmode=require"
                             << "options after '?'";
    QTest::newRow("unclosed IPv6") << "postgresql://[::1/r"
                                   << "unclosed '['";
}

void TestLedger::urlRefused() {
    QFETCH(QString, text);
    QFETCH(QString, error);
    const QString message = failureOf([&] { LedgerUrl::parse(text); });
    QVERIFY2(message.contains(error), qPrintable(message));
    QVERIFY2(!message.contains(QLatin1String("secret")), qPrintable(message));
}

void TestLedger::urlShown_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("password dropped") << "postgresql://ana:Kx9q@db/r"
                                      << "postgresql://ana@db/r";
    QTest::newRow("no password, as given") << "postgresql://ana@db:5433/r"
                                           << "postgresql://ana@db:5433/r";
    QTest::newRow("'/' in the password") << "postgresql://ana:Kx/9q@db:5432/r"
                                         << "postgresql://***@db:5432/r";
    QTest::newRow("'@' and '/' in the password") << "postgresql://ana:K@x/9q@db/r"
                                                 << "postgresql://***@db/r";
    QTest::newRow("bad escape in the password") << "postgresql://ana:Kx%zz9q@db/r"
                                                << "postgresql://***@db/r";
    QTest::newRow("other scheme") << "mysql://ana:Kx9q@db/r"
                                  << "mysql://***@db/r";
    QTest::newRow("unparsed, no user") << "postgresql://db:x5/r"
                                       << "postgresql://db:x5/r";
    QTest::newRow("sqlite path with '@' and '//'") << "sqlite:/srv/Kx@9q//a.db"
                                                   << "sqlite:/srv/Kx@9q//a.db";
}

// A password never shows, however the URL is malformed: in what is shown or saved, and in the
// reason a URL is refused.
void TestLedger::urlShown() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(LedgerUrl::shownText(text), shown);
    if (!text.startsWith(QLatin1String("sqlite:"))) {
        const QString refused = failureOf([&] { LedgerUrl::parse(text); });
        QVERIFY2(!refused.contains(QLatin1String("Kx")) && !refused.contains(QLatin1String("9q")),
                 qPrintable(refused));
    }
}

void TestLedger::reportLineMatchesRow_data() {
    QTest::addColumn<bool>("transferred");
    QTest::addColumn<int>("outcome");
    QTest::newRow("flashed at 921600") << true << int(BoardOutcome::Success);
    QTest::newRow("failed at 921600") << true << int(BoardOutcome::Failed);
    QTest::newRow("no transfer began") << false << int(BoardOutcome::Failed);
}

// The report line and the ledger row are two forms of one record: the report's own keys, the
// same values, null where the row is null.
void TestLedger::reportLineMatchesRow() {
    QFETCH(bool, transferred);
    QFETCH(int, outcome);
    BoardReport report;
    report.attemptKey = QStringLiteral("k");
    report.labels = {QStringLiteral("line-1"), QStringLiteral("Ana"), QString()};
    report.port = QStringLiteral("/dev/ttyUSB3");
    report.adapter.id = QStringLiteral("0403:6001");
    report.adapter.usbLocation = QStringLiteral("3-2");
    if (transferred)
        report.facts.speed = UpgradeSpeed::Baud921600;
    report.facts.tries = transferred ? 1 : 0;
    report.outcome = BoardOutcome(outcome);
    report.error = report.outcome == BoardOutcome::Success ? QString() : QStringLiteral("no ACK");
    if (report.outcome != BoardOutcome::Success)
        report.cause = FailureCause::TransferRefused;
    report.start = at("2026-03-01T08:00:00.000Z");
    report.end = at("2026-03-01T08:00:02.500Z");
    const ImageInfo image{QStringLiteral("/fw/app.img"), 9, "ab12"};
    const QJsonObject line = QJsonDocument::fromJson(report.toJson(image)).object();
    const BoardRecord row = report.toRecord(image);

    QCOMPARE(
        line.keys(),
        (QStringList{"adapter", "cause",  "end",          "error",     "gain_after", "gain_before",
                     "image",   "lot",    "mac",          "operator",  "outcome",    "port",
                     "seconds", "sha256", "size",         "speed",     "stage",      "start",
                     "station", "tries",  "usb_location", "usb_serial"}));
    QCOMPARE(line.value("speed").isNull(), !transferred);
    QCOMPARE(line.value("cause").toString(), row.cause.value_or(QString()));
    QCOMPARE(row.cause.has_value(), report.outcome != BoardOutcome::Success);
    QCOMPARE(row.speed.has_value(), transferred);
    if (transferred)
        QCOMPARE(line.value("speed").toInt(), 921600);
    QVERIFY(line.value("lot").isNull() && !row.lot);
    QVERIFY(line.value("mac").isNull() && !row.mac);
    QCOMPARE(line.value("adapter").toString(), *row.adapter.id);
    QVERIFY(line.value("usb_serial").isNull() && !row.adapter.usbSerial);
    QCOMPARE(line.value("usb_location").toString(), *row.adapter.usbLocation);
    QCOMPARE(line.value("start").toString(), "2026-03-01T08:00:00.000Z");
    QCOMPARE(line.value("start").toString(), BoardColumns::timestampText(row.startedAt));
    QCOMPARE(line.value("seconds").toDouble(), row.seconds);
    QCOMPARE(line.value("size").toInteger(), row.imageSize);
    QCOMPARE(line.value("sha256").toString(), row.imageSha256);
    QCOMPARE(line.value("tries").toInt(), *row.tries);
    QCOMPARE(line.value("outcome").toString(), outcomeName(row.outcome));
    QCOMPARE(line.value("error").isNull(), !row.error);
}

void TestLedger::everyColumnRoundTrip_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<BoardRecord>("record");
    for (const QString& backend : {kSqlite, kPostgres}) {
        QTest::newRow(qPrintable(backend + ", every column")) << backend << fullRecord();
        QTest::newRow(qPrintable(backend + ", nulls")) << backend << bareRecord();
    }
}

void TestLedger::everyColumnRoundTrip() {
    QFETCH(QString, backend);
    QFETCH(BoardRecord, record);
    FRESH_LEDGER_OR_SKIP(url, backend);
    Ledger ledger(*url);
    QVERIFY(ledger.write(record));
    const QList<BoardRecord> read = ledger.attempts();
    QCOMPARE(read.size(), 1);
    QVERIFY(read.constFirst().id.has_value());
    record.id = read.constFirst().id;
    QCOMPARE(read.constFirst(), record);
    QCOMPARE(read.constFirst().startedAt.timeSpec(), Qt::UTC);
}

void TestLedger::attemptWrittenOnce_data() {
    QTest::addColumn<QString>("backend");
    addBackendRows("same key twice");
}

void TestLedger::attemptWrittenOnce() {
    QFETCH(QString, backend);
    FRESH_LEDGER_OR_SKIP(url, backend);
    Ledger ledger(*url);
    BoardRecord record = fullRecord();
    QVERIFY(ledger.write(record));
    record.outcome = BoardOutcome::Success; // a second write of the same attempt changes nothing
    QVERIFY(!ledger.write(record));
    // A second connection, as a second station or a later run, sees one row too.
    Ledger other(*url);
    QVERIFY(!other.write(record));
    const QList<BoardRecord> rows = other.attempts();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.constFirst().outcome, BoardOutcome::NotBooted);
}

void TestLedger::newerSchemaRefused_data() {
    QTest::addColumn<QString>("backend");
    addBackendRows("version 99");
}

void TestLedger::newerSchemaRefused() {
    QFETCH(QString, backend);
    FRESH_LEDGER_OR_SKIP(url, backend);
    { Ledger created(*url); }
    QVERIFY(execRaw(*url, QStringLiteral("UPDATE schema_version SET version = 99")));
    const QString message = failureOf([&] { Ledger refused(*url); });
    QVERIFY2(message.contains(QStringLiteral("schema is version 99, newer than version %1")
                                  .arg(LedgerSchema::knownVersion())),
             qPrintable(message));
    QVERIFY2(message.startsWith(QStringLiteral("ledger ") + url->displayText()),
             qPrintable(message));
}

void TestLedger::olderSchemaUpgraded_data() {
    QTest::addColumn<QString>("backend");
    addBackendRows("version 1");
}

// A ledger written before the tries were kept gains the column and keeps every row.
void TestLedger::olderSchemaUpgraded() {
    QFETCH(QString, backend);
    FRESH_LEDGER_OR_SKIP(url, backend);
    BoardRecord written = fullRecord();
    { Ledger(*url).write(written); }
    QVERIFY(execRaw(*url, QStringLiteral("ALTER TABLE boards DROP COLUMN tries")));
    QVERIFY(execRaw(*url, QStringLiteral("UPDATE schema_version SET version = 1")));
    Ledger upgraded(*url);
    const QList<BoardRecord> attempts = upgraded.attempts();
    QCOMPARE(attempts.size(), 1);
    written.id = attempts.first().id;
    written.tries.reset();
    QVERIFY(attempts.first() == written);
    BoardRecord next = bareRecord();
    next.tries = 1;
    upgraded.write(next);
    QCOMPARE(upgraded.attempts().last().tries, std::optional<qint32>(1));
}

void TestLedger::indexesUpgraded_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("version");
    QTest::addColumn<QStringList>("missing");
    for (const QString& backend : {kSqlite, kPostgres}) {
        QTest::newRow(qPrintable(backend + ", version 5"))
            << backend << 5
            << QStringList{"boards_mac_started", "boards_usb_serial", "boards_lot_started",
                           "boards_station_started", "boards_mac_passed"};
        QTest::newRow(qPrintable(backend + ", version 7"))
            << backend << 7 << QStringList{"boards_mac_passed"};
    }
}

// A version that added only indexes keeps the table, its rows and their numbers.
void TestLedger::indexesUpgraded() {
    QFETCH(QString, backend);
    QFETCH(int, version);
    QFETCH(QStringList, missing);
    FRESH_LEDGER_OR_SKIP(url, backend);
    BoardRecord written = fullRecord();
    { Ledger(*url).write(written); }
    for (const QString& index : missing)
        QVERIFY(execRaw(*url, QStringLiteral("DROP INDEX %1").arg(index)));
    QVERIFY(execRaw(*url, QStringLiteral("CREATE INDEX boards_mac ON boards (mac)")));
    QVERIFY(execRaw(*url, QStringLiteral("UPDATE schema_version SET version = %1").arg(version)));
    const QList<BoardRecord> rows = Ledger(*url).attempts();
    QCOMPARE(rows.size(), 1);
    written.id = rows.constFirst().id;
    QVERIFY(rows.constFirst() == written);
    // Dropping is how the test asks whether an index is there.
    QVERIFY(!execRaw(*url, QStringLiteral("DROP INDEX boards_mac")));
    for (const char* index : {"boards_mac_started", "boards_usb_serial", "boards_lot_started",
                              "boards_station_started", "boards_started_at", "boards_mac_passed"})
        QVERIFY2(execRaw(*url, QStringLiteral("DROP INDEX %1").arg(index)), index);
}

void TestLedger::releasedVersion2Upgraded_data() {
    QTest::addColumn<QString>("backend");
    addBackendRows("version 2");
}

// The table as version 2 made it, where an unknown speed was 0: its rows keep their numbers and
// values, and the rebuilt table takes a board whose speed is not known.
void TestLedger::releasedVersion2Upgraded() {
    QFETCH(QString, backend);
    FRESH_LEDGER_OR_SKIP(url, backend);
    const bool sqlite = backend == kSqlite;
    const QString table =
        QStringLiteral(
            "CREATE TABLE boards (id %1, station TEXT NOT NULL, operator TEXT, lot TEXT, port "
            "TEXT NOT NULL, adapter TEXT, mac TEXT, mac_reply TEXT, stage TEXT, image TEXT NOT "
            "NULL, image_size BIGINT NOT NULL, image_sha256 TEXT NOT NULL, gain_before TEXT, "
            "gain_after TEXT, speed INTEGER NOT NULL, started_at %2 NOT NULL, ended_at %2 NOT "
            "NULL, seconds %3 NOT NULL, outcome TEXT NOT NULL, error TEXT, tool_version TEXT NOT "
            "NULL, attempt_key TEXT NOT NULL UNIQUE, tries INTEGER)")
            .arg(sqlite ? "INTEGER PRIMARY KEY AUTOINCREMENT" : "BIGSERIAL PRIMARY KEY",
                 sqlite ? "TEXT" : "TIMESTAMPTZ", sqlite ? "REAL" : "DOUBLE PRECISION");
    QVERIFY(execRaw(*url, table));
    QVERIFY(
        execRaw(*url, QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)")));
    QVERIFY(execRaw(*url, QStringLiteral("INSERT INTO schema_version VALUES (2)")));
    QVERIFY(execRaw(
        *url,
        QStringLiteral("INSERT INTO boards (id, station, port, adapter, image, image_size, "
                       "image_sha256, speed, started_at, ended_at, seconds, outcome, tool_version, "
                       "attempt_key) VALUES (41, 'line-1', '/dev/ttyUSB0', '1a86:7523 X', "
                       "'/fw.img', 7, 'ab', 0, '2026-01-01T08:00:00.000Z', "
                       "'2026-01-01T08:00:01.000Z', 1, 'failed', '1.0.0', 'old')")));
    Ledger upgraded(*url);
    BoardRecord unknownSpeed = bareRecord();
    unknownSpeed.speed.reset();
    QVERIFY(upgraded.write(unknownSpeed));
    const QList<BoardRecord> rows = upgraded.attempts();
    QCOMPARE(rows.size(), 2);
    const BoardRecord& old = rows.constFirst();
    QCOMPARE(old.id, std::optional<qint64>(41));
    QCOMPARE(old.attemptKey, "old");
    QCOMPARE(old.adapter.id, std::optional<QString>("1a86:7523 X"));
    QCOMPARE(old.speed, std::optional<qint32>(0));
    QCOMPARE(old.outcome, BoardOutcome::Failed);
    QVERIFY(!old.tries);
    QVERIFY(!old.adapter.usbSerial && !old.adapter.usbLocation);
    QVERIFY2(rows.constLast().id > old.id, "a new row is numbered after the kept ones");
    QVERIFY(!rows.constLast().speed);
    QVERIFY(!Ledger(*url).write(unknownSpeed)); // the attempt key is still unique
}

void TestLedger::invalidRecordRefused_data() {
    QTest::addColumn<BoardRecord>("record");
    QTest::addColumn<QString>("error");
    BoardRecord lowerMac = bareRecord();
    lowerMac.mac = QStringLiteral("28d0f5a1b2c3");
    QTest::newRow("lower-case MAC") << lowerMac << "MAC '28d0f5a1b2c3' is not 12 upper-case hex";
    BoardRecord noKey = bareRecord();
    noKey.attemptKey.clear();
    QTest::newRow("no attempt key") << noKey << "without an attempt key";
    BoardRecord noEnd = bareRecord();
    noEnd.endedAt = QDateTime();
    QTest::newRow("no end time") << noEnd << "without its start or end time";
}

void TestLedger::invalidRecordRefused() {
    QFETCH(BoardRecord, record);
    QFETCH(QString, error);
    const auto url = freshLedger(kSqlite);
    Ledger ledger(*url);
    const QString message = failureOf([&] { ledger.write(record); });
    QVERIFY2(message.contains(error), qPrintable(message));
    QVERIFY(ledger.attempts().isEmpty());
}

void TestLedger::isFlashedWith_data() {
    QTest::addColumn<QString>("backend");
    // One board's attempts, oldest first: "outcome image-letter [lot]".
    QTest::addColumn<QStringList>("history");
    QTest::addColumn<QString>("lot"); // the run's; empty: any
    QTest::addColumn<bool>("flashed");
    struct Case {
        const char* name;
        QStringList history;
        const char* lot;
        bool flashed;
    };
    const Case cases[] = {
        {"passed", {"success b"}, "", true},
        {"passed at the second attempt", {"failed b", "success b"}, "", true},
        {"passed, then skipped", {"success b", "skipped b"}, "", true},
        {"never booted", {"not-booted b"}, "", false},
        {"passed, then failed", {"success b", "failed b"}, "", false},
        {"passed, then interrupted", {"success b", "interrupted b"}, "", false},
        {"then another image", {"success b", "success c"}, "", false},
        {"another image before", {"success c", "success b"}, "", true},
        {"same lot", {"success b L1"}, "L1", true},
        {"other lot", {"success b L1"}, "L2", false},
        {"no lot recorded", {"success b"}, "L1", false},
        {"unknown board", {}, "", false},
    };
    for (const QString& backend : {kSqlite, kPostgres}) {
        for (const Case& c : cases)
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(backend, c.name)))
                << backend << c.history << QString::fromLatin1(c.lot) << c.flashed;
    }
}

void TestLedger::isFlashedWith() {
    QFETCH(QString, backend);
    QFETCH(QStringList, history);
    QFETCH(QString, lot);
    QFETCH(bool, flashed);
    FRESH_LEDGER_OR_SKIP(url, backend);
    Ledger ledger(*url);
    const QString mac = QStringLiteral("28D0F5000009");
    QDateTime start = at("2026-03-01T08:00:00.000Z");
    for (const QString& entry : history) {
        const QStringList parts = entry.split(' ');
        BoardRecord record = bareRecord();
        record.attemptKey = BoardRecord::newAttemptKey();
        record.mac = mac;
        record.outcome = *outcomeFromName(parts.at(0));
        record.imageSha256 = QString(64, parts.at(1).at(0));
        if (parts.size() > 2)
            record.lot = parts.at(2);
        record.startedAt = start;
        record.endedAt = start = start.addSecs(60);
        QVERIFY(ledger.write(record));
    }
    QCOMPARE(ledger.isFlashedWith(mac, QString(64, 'b'), lot), flashed);
}

namespace {
// One group as "keys|boards attempts without-MAC passed failed skipped first-passed
// minutes-spanned|cause:count ...".
QString summaryOf(const StatsGroup& group) {
    QStringList causes;
    for (auto it = group.failuresByCause.cbegin(); it != group.failuresByCause.cend(); ++it)
        causes << QStringLiteral("%1:%2").arg(it.key()).arg(it.value());
    return QStringLiteral("%1|%2 %3 %4 %5 %6 %7 %8 %9|%10")
        .arg(group.keys.join(','))
        .arg(group.boards)
        .arg(group.attempts)
        .arg(group.withoutMac)
        .arg(group.passed)
        .arg(group.failed)
        .arg(group.skipped)
        .arg(group.firstPassed)
        .arg(group.firstStart.secsTo(group.lastEnd) / 60)
        .arg(causes.join(' '));
}

StatsQuery queryOf(const QStringList& by, const QStringList& filter) {
    StatsQuery query;
    for (const QString& name : by)
        query.by << *dimensionFromName(name);
    for (const QString& entry : filter) {
        const QString field = entry.section('=', 0, 0), value = entry.section('=', 1);
        if (field == QLatin1String("since"))
            query.filter.since = QDateTime::fromString(value, Qt::ISODate);
        else if (field == QLatin1String("until"))
            query.filter.until = QDateTime::fromString(value, Qt::ISODate);
        else if (field == QLatin1String("lot"))
            query.filter.lot = value;
        else if (field == QLatin1String("station"))
            query.filter.station = value;
        else if (field == QLatin1String("image"))
            query.filter.image = value;
        else
            qFatal("unknown filter field %s", qPrintable(field));
    }
    return query;
}

const char* const kDayCauses = "failed at download:1 failed at sync:1 not-booted at boot:1 "
                               "sync-timeout:1";
} // namespace

void TestLedger::stats_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QStringList>("by");
    QTest::addColumn<QStringList>("filter");
    // Each group's summary, then the total's (see summaryOf); counted by hand from day().
    QTest::addColumn<QStringList>("expected");
    const QString day = QStringLiteral("|4 8 2 3 1 1 2 81|") + kDayCauses;
    const QList<std::tuple<const char*, QStringList, QStringList, QStringList>> cases{
        {"whole day", {}, {}, {day}},
        // B was first tried on line-1: its failure on line-2 is an attempt there, not a board.
        {"by station",
         {"station"},
         {},
         {"line-1|3 5 1 3 0 0 2 81|failed at download:1",
          "line-2|1 3 1 0 1 1 0 61|failed at sync:1 not-booted at boot:1 sync-timeout:1", day}},
        {"by lot",
         {"lot"},
         {},
         {"|1 1 0 1 0 0 1 30|", "L1|2 4 1 2 0 0 1 81|failed at download:1",
          "L2|1 3 1 0 1 1 0 61|failed at sync:1 not-booted at boot:1 sync-timeout:1", day}},
        {"by hour",
         {"hour"},
         {},
         {"2026-03-01 08:00|4 6 1 3 1 1 2 60|failed at download:1 failed at sync:1 "
          "not-booted at boot:1",
          "2026-03-01 09:00|0 2 1 0 0 0 0 11|sync-timeout:1", day}},
        {"by day", {"day"}, {}, {"2026-03-01" + day, day}},
        {"by image",
         {"image"},
         {},
         {"/srv/fw/app-2.img|0 2 1 0 0 0 0 11|sync-timeout:1",
          "/srv/fw/app.img|4 6 1 3 1 1 2 60|failed at download:1 failed at sync:1 "
          "not-booted at boot:1",
          day}},
        {"by lot, then station",
         {"lot", "station"},
         {},
         {",line-1|1 1 0 1 0 0 1 30|", "L1,line-1|2 4 1 2 0 0 1 81|failed at download:1",
          "L2,line-2|1 3 1 0 1 1 0 61|failed at sync:1 not-booted at boot:1 sync-timeout:1", day}},
        {"by port, then hour",
         {"port", "hour"},
         {"since=2026-03-01T08:30:00Z"},
         {"/dev/ttyUSB0,2026-03-01 08:00|1 1 0 1 0 0 1 30|",
          "/dev/ttyUSB0,2026-03-01 09:00|0 1 1 0 0 0 0 1|",
          "/dev/ttyUSB1,2026-03-01 09:00|1 1 0 0 1 0 0 1|sync-timeout:1",
          "|2 3 1 1 1 0 1 51|sync-timeout:1"}},
        // B's first attempt in the range is its success.
        {"since 08:03",
         {},
         {"since=2026-03-01T08:03:00Z"},
         {"|3 6 2 2 1 1 2 77|failed at sync:1 not-booted at boot:1 sync-timeout:1"}},
        {"until 08:30",
         {},
         {"until=2026-03-01T08:30:00Z"},
         {"|3 5 1 2 1 1 1 13|failed at download:1 failed at sync:1 not-booted at boot:1"}},
        {"since and until",
         {},
         {"since=2026-03-01T08:14:00Z", "until=2026-03-01T08:30:00Z"},
         {"|0 0 0 0 0 1 0 0|"}},
        // Within lot L2, B's failure on line-2 is its first attempt: a board that failed.
        {"lot L2",
         {},
         {"lot=L2"},
         {"|2 3 1 0 2 1 0 61|failed at sync:1 not-booted at boot:1 sync-timeout:1"}},
        {"station line-1 by lot",
         {"lot"},
         {"station=line-1"},
         {"|1 1 0 1 0 0 1 30|", "L1|2 4 1 2 0 0 1 81|failed at download:1",
          "|3 5 1 3 0 0 2 81|failed at download:1"}},
        {"image by file name", {}, {"image=app-2.img"}, {"|1 2 1 0 1 0 0 11|sync-timeout:1"}},
        {"image by path", {}, {"image=/srv/fw/app-2.img"}, {"|1 2 1 0 1 0 0 11|sync-timeout:1"}},
        {"image by SHA-256 start", {}, {"image=CCCCCCCC"}, {"|1 2 1 0 1 0 0 11|sync-timeout:1"}},
        {"image by part of a name", {}, {"image=app"}, {"|0 0 0 0 0 0 0 0|"}},
        {"image as a LIKE pattern", {}, {"image=%"}, {"|0 0 0 0 0 0 0 0|"}},
        {"a lot nobody made", {"station"}, {"lot=L9"}, {"|0 0 0 0 0 0 0 0|"}},
    };
    for (const QString& backend : {kSqlite, kPostgres}) {
        for (const auto& [name, by, filter, expected] : cases)
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(backend, name)))
                << backend << by << filter << expected;
    }
}

void TestLedger::stats() {
    QFETCH(QString, backend);
    QFETCH(QStringList, by);
    QFETCH(QStringList, filter);
    QFETCH(QStringList, expected);
    FRESH_LEDGER_OR_SKIP(url, backend);
    Ledger ledger(*url);
    for (const BoardRecord& record : day())
        QVERIFY(ledger.write(record));
    const auto summaryOfAll = [](const LedgerStats& counted) {
        QStringList summary;
        for (const StatsGroup& group : counted.groups + QList{counted.total})
            summary << summaryOf(group);
        return summary;
    };
    const LedgerStats stats = ledger.stats(queryOf(by, filter));
    QCOMPARE(summaryOfAll(stats), expected);
    // The durations counted alongside change no figure, and are those counted alone.
    StatsQuery withDurations = queryOf(by, filter);
    withDurations.durationBins = 4;
    const LedgerStats both = ledger.stats(withDurations);
    QCOMPARE(summaryOfAll(both), expected);
    const DurationHistogram alone = ledger.durations(withDurations.filter, 4);
    QCOMPARE(both.durations.counts, alone.counts);
    QCOMPARE(both.durations.binSeconds, alone.binSeconds);
    const StatsGroup& total = stats.total;
    if (total.boards > 0)
        QCOMPARE(total.firstPassYield().value_or(-1), double(total.firstPassed) / total.boards);
    else
        QVERIFY(!total.firstPassYield());
}

void TestLedger::firstAttemptKept_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("how");
    for (const char* how : {"written backwards", "an earlier attempt removed", "upgraded"}) {
        for (const QString& backend : {kSqlite, kPostgres})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(backend, how)))
                << backend << QString::fromLatin1(how);
    }
}

// Each board's first attempt stays marked however its attempts came: older ones sent late from
// a spool, one taken back, or a ledger from before the mark: the whole day counts as in order.
void TestLedger::firstAttemptKept() {
    QFETCH(QString, backend);
    QFETCH(QString, how);
    FRESH_LEDGER_OR_SKIP(url, backend);
    QList<BoardRecord> attempts = day();
    if (how == QLatin1String("written backwards"))
        std::reverse(attempts.begin(), attempts.end());
    {
        Ledger ledger(*url);
        for (const BoardRecord& record : attempts)
            QVERIFY(ledger.write(record));
        if (how == QLatin1String("an earlier attempt removed")) {
            // A success of board B before all its others, then taken back.
            BoardRecord early = attempts.at(1);
            early.attemptKey = QStringLiteral("early");
            early.outcome = BoardOutcome::Success;
            early.error.reset();
            early.startedAt = early.startedAt.addSecs(-3600);
            QVERIFY(ledger.write(early));
            QCOMPARE(ledger.stats({}).total.firstPassed, 3);
            QVERIFY(ledger.remove(early.attemptKey));
        }
    }
    if (how == QLatin1String("upgraded")) {
        QVERIFY(execRaw(*url, QStringLiteral("ALTER TABLE boards DROP COLUMN first_try")));
        QVERIFY(execRaw(*url, QStringLiteral("UPDATE schema_version SET version = 6")));
    }
    Ledger ledger(*url);
    QCOMPARE(summaryOf(ledger.stats({}).total), QStringLiteral("|4 8 2 3 1 1 2 81|") + kDayCauses);
}

void TestLedger::statsRolledUp_data() {
    QTest::addColumn<QList<int>>("keep");
    QTest::addColumn<QStringList>("alone");
    QTest::newRow("lot") << QList<int>{0} << QStringList{"lot"};
    QTest::newRow("station") << QList<int>{1} << QStringList{"station"};
    QTest::newRow("hour, then lot") << QList<int>{2, 0} << QStringList{"hour", "lot"};
    QTest::newRow("nothing") << QList<int>{} << QStringList{};
}

// The finest grouping summed up gives what the coarser query counts.
void TestLedger::statsRolledUp() {
    QFETCH(QList<int>, keep);
    QFETCH(QStringList, alone);
    const auto url = freshLedger(kSqlite);
    Ledger ledger(*url);
    for (const BoardRecord& record : day())
        QVERIFY(ledger.write(record));
    const LedgerStats fine = ledger.stats(queryOf({"lot", "station", "hour"}, {}));
    const LedgerStats rolled = rolledUp(fine, keep);
    const LedgerStats counted = ledger.stats(queryOf(alone, {}));
    QStringList rolledSummary, countedSummary;
    for (const StatsGroup& group : rolled.groups + QList{rolled.total})
        rolledSummary << summaryOf(group);
    for (const StatsGroup& group : counted.groups + QList{counted.total})
        countedSummary << summaryOf(group);
    QCOMPARE(rolledSummary, countedSummary);
}

void TestLedger::durations_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("bins");
    QTest::addColumn<QStringList>("filter");
    QTest::addColumn<double>("binSeconds");
    QTest::addColumn<QList<int>>("counts");
    // The passed attempts of day() took 60, 60, 1800 and 60 seconds.
    for (const QString& backend : {kSqlite, kPostgres}) {
        const auto row = [&](const char* name) -> QTestData& {
            return QTest::newRow(qPrintable(backend + ", " + name)) << backend;
        };
        row("whole day, 4 bins") << 4 << QStringList{} << 450.0 << QList<int>{3, 0, 0, 1};
        row("whole day, 30 bins") << 30 << QStringList{} << 60.0
                                  << QList<int>{0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        row("lot L1") << 2 << QStringList{"lot=L1"} << 30.0 << QList<int>{0, 3};
        row("nothing passed") << 4 << QStringList{"lot=L2"} << 0.0 << QList<int>{};
        // Two passed attempts of a minute, in bins no narrower than a second.
        row("more bins than seconds") << 200 << QStringList{"until=2026-03-01T08:30:00Z"} << 1.0
                                      << QList<int>(60, 0) + QList<int>{2};
    }
}

void TestLedger::durations() {
    QFETCH(QString, backend);
    QFETCH(int, bins);
    QFETCH(QStringList, filter);
    QFETCH(double, binSeconds);
    QFETCH(QList<int>, counts);
    FRESH_LEDGER_OR_SKIP(url, backend);
    Ledger ledger(*url);
    for (const BoardRecord& record : day())
        QVERIFY(ledger.write(record));
    const DurationHistogram histogram = ledger.durations(queryOf({}, filter).filter, bins);
    QCOMPARE(histogram.binSeconds, binSeconds);
    QCOMPARE(histogram.counts, counts);
}

namespace {
// Rows of (backend, text, stored) for each case on both databases: the text as given, and as
// the ledger stores it.
void addStoredTextRows(const QList<std::tuple<const char*, QString, QString>>& cases) {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");
    for (const QString& backend : {kSqlite, kPostgres}) {
        for (const auto& [name, text, stored] : cases)
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(backend, name)))
                << backend << text << stored;
    }
}
} // namespace

void TestLedger::statsKeyTexts_data() {
    addStoredTextRows({
        {"non-ASCII", QStringLiteral("línea ✓ 😀"), QStringLiteral("línea ✓ 😀")},
        {"CJK", QStringLiteral("ライン2"), QStringLiteral("ライン2")},
        {"a control character", QStringLiteral("L\x01-7"), QStringLiteral("L\\x01-7")},
        {"a lone surrogate", QStringLiteral("L") + QChar(0xdc00), QStringLiteral("L\\udc00")},
    });
}

// A group's key reads as it was stored, and a filter given the text as typed selects it, among
// other groups whose texts share its first bytes.
void TestLedger::statsKeyTexts() {
    QFETCH(QString, backend);
    QFETCH(QString, text);
    QFETCH(QString, stored);
    FRESH_LEDGER_OR_SKIP(url, backend);
    Ledger ledger(*url);
    const QList<std::pair<QString, QString>> stationAndLot{
        {text, text}, {text, text + QStringLiteral("x")}, {QStringLiteral("line-1"), text}};
    for (int i = 0; i < stationAndLot.size(); ++i) {
        BoardRecord record = numberedBoard(i);
        record.mac = QStringLiteral("28D0F5A1B2%1").arg(i, 2, 10, QLatin1Char('0'));
        record.station = stationAndLot.at(i).first;
        record.lot = stationAndLot.at(i).second;
        QVERIFY(ledger.write(record));
    }
    StatsQuery query = queryOf({"station", "lot"}, {});
    QStringList found;
    for (const StatsGroup& group : ledger.stats(query).groups)
        found << summaryOf(group);
    // Groups ordered by station, then lot.
    QMap<QStringList, QString> expected;
    for (const auto& [station, lot] : stationAndLot) {
        const QStringList keys{QString(station).replace(text, stored),
                               QString(lot).replace(text, stored)};
        expected.insert(keys, keys.join(',') + QStringLiteral("|1 1 0 1 0 0 1 0|"));
    }
    QCOMPARE(found, expected.values());
    query.filter.lot = text;
    QCOMPARE(summaryOf(ledger.stats(query).total), QStringLiteral("|2 2 0 2 0 0 2 0|"));
}

void TestLedger::sqliteStatementReads_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("null");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("integer");
    QTest::newRow("null") << QVariant() << true << QByteArray() << qint64(0);
    QTest::newRow("integer") << QVariant(qint64(1) << 40) << false << QByteArray("1099511627776")
                             << (qint64(1) << 40);
    QTest::newRow("number") << QVariant(2.5) << false << QByteArray("2.5") << qint64(2);
    QTest::newRow("non-ASCII text") << QVariant(QStringLiteral("Zoë ✓")) << false
                                    << QStringLiteral("Zoë ✓").toUtf8() << qint64(0);
    QTest::newRow("text made storable")
        << QVariant(QStringLiteral("a\x01")) << false << QByteArray("a\\x01") << qint64(0);
    QTest::newRow("empty text") << QVariant(QStringLiteral("")) << false << QByteArray()
                                << qint64(0);
}

// A value bound reads back as SQLite holds it, in each of the row's ways; rows end after the last.
void TestLedger::sqliteStatementReads() {
    QFETCH(QVariant, value);
    QFETCH(bool, null);
    QFETCH(QByteArray, text);
    QFETCH(qint64, integer);
    const MemorySqlite sqlite;
    const auto statement = SqliteStatement::prepare(
        sqlite.database(), QStringLiteral("SELECT ?, 'after' UNION ALL SELECT NULL, 'last'"),
        {value});
    QVERIFY(statement);
    QVERIFY(statement->next());
    QCOMPARE(statement->isNull(0), null);
    QCOMPARE(statement->text(0).toByteArray(), text);
    QCOMPARE(statement->integer(0), integer);
    QCOMPARE(statement->text(1).toByteArray(), QByteArray("after"));
    QVERIFY(statement->next());
    QVERIFY(statement->isNull(0));
    QVERIFY(!statement->next());
}

void TestLedger::sqliteStatementFails_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<int>("rowsBefore");
    QTest::addColumn<QString>("failure");
    QTest::newRow("not SQL") << "SELEC 1" << QVariantList{} << -1 << "near \"SELEC\": syntax error";
    QTest::newRow("no such table")
        << "SELECT * FROM nowhere" << QVariantList{} << -1 << "no such table: nowhere";
    QTest::newRow("more values than places")
        << "SELECT ?" << QVariantList{1, 2} << -1 << "column index out of range";
    // The third row overflows: the first two have come already.
    QTest::newRow("after two rows")
        << "WITH RECURSIVE n(i) AS (VALUES (1) UNION ALL SELECT i + 1 FROM n WHERE i < 5) SELECT "
           "CASE WHEN i = 3 THEN abs(-9223372036854775807 - 1) ELSE i END FROM n"
        << QVariantList{} << 2 << "integer overflow";
}

// SQLite's reason, whether the statement is refused or fails among its rows.
void TestLedger::sqliteStatementFails() {
    QFETCH(QString, sql);
    QFETCH(QVariantList, values);
    QFETCH(int, rowsBefore);
    QFETCH(QString, failure);
    const MemorySqlite sqlite;
    std::unique_ptr<SqliteStatement> statement;
    int rows = -1;
    const QString text = failureOf([&] {
        statement = SqliteStatement::prepare(sqlite.database(), sql, values);
        for (rows = 0; statement && statement->next(); ++rows) {
        }
    });
    QCOMPARE(text, failure);
    QCOMPARE(rows, rowsBefore);
}

void TestLedger::sqliteStatementNeedsSqlite_data() {
    QTest::addColumn<QString>("connection");
    QTest::newRow("SQLite, closed") << "closed";
    QTest::newRow("PostgreSQL") << kPostgres;
}

// Nothing for a connection that is not an open SQLite one: its caller reads through Qt instead.
void TestLedger::sqliteStatementNeedsSqlite() {
    QFETCH(QString, connection);
    const MemorySqlite sqlite;
    if (connection == kPostgres) {
        FRESH_LEDGER_OR_SKIP(url, kPostgres);
        const QString name = QStringLiteral("postgres-not-sqlite");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            db.setHostName(url->host);
            db.setPort(url->port.value_or(-1));
            db.setDatabaseName(url->database);
            db.setUserName(url->user);
            db.setPassword(url->password);
            QVERIFY(db.open());
            QVERIFY(!SqliteStatement::prepare(db, QStringLiteral("SELECT 1"), {}));
        }
        QSqlDatabase::removeDatabase(name);
        return;
    }
    QVERIFY(SqliteStatement::prepare(sqlite.database(), QStringLiteral("SELECT 1"), {}));
    sqlite.database().close();
    QVERIFY(!SqliteStatement::prepare(sqlite.database(), QStringLiteral("SELECT 1"), {}));
}

void TestLedger::findByFilterAndAdapter_data() {
    QTest::addColumn<QString>("backend");
    addBackendRows("day");
}

// The rows behind the figures: the filtered attempts, the last failures, an adapter's boards.
void TestLedger::findByFilterAndAdapter() {
    QFETCH(QString, backend);
    FRESH_LEDGER_OR_SKIP(url, backend);
    Ledger ledger(*url);
    for (const BoardRecord& record : day())
        QVERIFY(ledger.write(record));
    const auto keys = [](const QList<BoardRecord>& found) {
        QStringList list;
        for (const BoardRecord& record : found)
            list << record.attemptKey;
        return list.join(' ');
    };
    QCOMPARE(keys(ledger.attempts(queryOf({}, {"lot=L2"}).filter)), "k4 k5 k6 k8");
    QCOMPARE(keys(ledger.lastFailures({}, 3)), "k8 k5 k4");
    QCOMPARE(keys(ledger.lastFailures(queryOf({}, {"station=line-1"}).filter, 3)), "k2");
    QCOMPARE(keys(ledger.attemptsThrough(QStringLiteral("5A7B0C"))), "k2 k3");
    QCOMPARE(keys(ledger.attemptsThrough(QStringLiteral("5A7B0"))), "");
    QBuffer csv;
    csv.open(QIODevice::WriteOnly);
    QCOMPARE(ledger.exportCsv(csv, queryOf({}, {"until=2026-03-01T08:04:00Z"}).filter), 2);
    QCOMPARE(csv.data().count("\r\n"), 3);
}

void TestLedger::exportCsv_data() {
    QTest::addColumn<QString>("backend");
    addBackendRows("two rows");
}

void TestLedger::exportCsv() {
    QFETCH(QString, backend);
    FRESH_LEDGER_OR_SKIP(url, backend);
    Ledger ledger(*url);
    ledger.write(fullRecord());
    ledger.write(bareRecord());
    QBuffer out;
    QVERIFY(out.open(QIODevice::WriteOnly));
    QCOMPARE(ledger.exportCsv(out), 2);
    const QByteArray expected =
        "id,station,operator,lot,port,adapter,mac,mac_reply,stage,image,image_size,image_sha256,"
        "gain_before,gain_after,speed,tries,started_at,ended_at,seconds,outcome,error,tool_version,"
        "attempt_key,usb_serial,usb_location,cause\r\n"
        "1,line-1,Zo\xc3\xab,L-0042,/dev/ttyUSB0,1a86:7523 5A7B0C,28D0F5A1B2C3,MAC:28D0F5A1B2C3,"
        "boot,/srv/fw/app.fls,5000000000," +
        QByteArray(64, 'a') +
        ",\"0x74, 0x66\",\"0x70, 0x60\",2000000,3,2026-03-01T08:00:00.123Z,"
        "2026-03-01T08:00:42.456Z,42.333,not-booted,\"\"\"ready\"\", not seen\nlast: rst\","
        "1.0.1,7d1c0a52-3f7e-4c1b-9a55-0e2b8f6d1a01,5A7B0C,1-1.4,not-booted\r\n"
        "2,line-2,,,/dev/pts/3,,,,,/srv/fw/app.img,1," +
        QByteArray(64, 'b') +
        ",,,,,2026-03-01T09:00:00.000Z,2026-03-01T09:00:01.000Z,1,success,,1.0.1,"
        "attempt-bare,,,\r\n";
    QCOMPARE(out.data(), expected);
}

void TestLedger::csvFormulaGuard_data() {
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("equals") << "=1+2" << QByteArray("'=1+2");
    QTest::newRow("plus") << "+49 30 1234" << QByteArray("'+49 30 1234");
    QTest::newRow("minus") << "-2+3" << QByteArray("'-2+3");
    QTest::newRow("at") << "@SUM(A1:A9)" << QByteArray("'@SUM(A1:A9)");
    QTest::newRow("tab") << "\t=cmd" << QByteArray("'\t=cmd");
    QTest::newRow("carriage return, quoted") << "\r=cmd" << QByteArray("\"'\r=cmd\"");
    QTest::newRow("formula with a comma, quoted")
        << "=HYPERLINK(\"x\",1)" << QByteArray("\"'=HYPERLINK(\"\"x\"\",1)\"");
    QTest::newRow("sign inside") << "a=b-c" << QByteArray("a=b-c");
    QTest::newRow("empty") << "" << QByteArray();
}

// A cell a spreadsheet would run as a formula is written as text.
void TestLedger::csvFormulaGuard() {
    QFETCH(QString, cell);
    QFETCH(QByteArray, written);
    QCOMPARE(csvLine({"1", cell}), "1," + written + "\r\n");
}

void TestLedger::postgresPassword_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("opens");
    QTest::newRow("in the URL") << "url" << true;
    QTest::newRow("PGPASSWORD") << "environment" << true;
    QTest::newRow("~/.pgpass") << "pgpass" << true;
    QTest::newRow("none") << "none" << false;
    QTest::newRow("wrong, in the URL") << "wrong" << false;
}

void TestLedger::postgresPassword() {
    QFETCH(QString, source);
    QFETCH(bool, opens);
    if (const QString why = postgresUnavailable(); !why.isEmpty())
        QSKIP(qPrintable("PostgreSQL unavailable: " + why));
    const QString database = QStringLiteral("password_") + source;
    QVERIFY2(m_postgres->createDatabase(database), qPrintable(m_postgres->error()));
    QTemporaryDir home;
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    qunsetenv("PGPASSWORD");
    qunsetenv("PGPASSFILE");
    QString url = m_postgres->url(database, false);
    if (source == QLatin1String("url"))
        url = m_postgres->url(database);
    if (source == QLatin1String("wrong"))
        url.replace(QStringLiteral("tarnwell@"), QStringLiteral("tarnwell:wrong-secret@"));
    if (source == QLatin1String("environment"))
        qputenv("PGPASSWORD", PostgresCluster::password().toUtf8());
    if (source == QLatin1String("pgpass")) {
        const QString pgpass = home.filePath(QStringLiteral(".pgpass"));
        const QString escaped = QString(PostgresCluster::password()).replace(':', "\\:");
        QVERIFY(writeFile(pgpass, QStringLiteral("127.0.0.1:%1:*:%2:%3\n")
                                      .arg(m_postgres->port())
                                      .arg(PostgresCluster::user(), escaped)
                                      .toUtf8()));
        QVERIFY(QFile::setPermissions(pgpass, QFile::ReadOwner | QFile::WriteOwner));
    }
    const QString message = failureOf([&] { Ledger ledger(LedgerUrl::parse(url)); });
    qputenv("HOME", savedHome);
    qunsetenv("PGPASSWORD");
    QCOMPARE(message.isEmpty(), opens);
    QVERIFY2(!message.contains(QLatin1String("secret")) &&
                 !message.contains(PostgresCluster::password()),
             qPrintable(message));
    if (!opens)
        QVERIFY2(message.contains(QLatin1String("password")), qPrintable(message));
}

// Two stations, each on a thread with its own connection, open a new ledger and write eight
// boards each at the same time.
void TestLedger::twoStationsAtOnce() {
    FRESH_LEDGER_OR_SKIP(url, kPostgres);
    auto station = [&](int number, QString* error) {
        *error = failureOf([&] {
            Ledger ledger(*url);
            for (int board = 0; board < 8; ++board) {
                BoardRecord record = bareRecord();
                record.attemptKey = BoardRecord::newAttemptKey();
                record.station = QStringLiteral("station-%1").arg(number);
                ledger.write(record);
            }
        });
    };
    QString errors[2];
    std::thread first(station, 1, &errors[0]);
    std::thread second(station, 2, &errors[1]);
    first.join();
    second.join();
    QVERIFY2(errors[0].isEmpty(), qPrintable(errors[0]));
    QVERIFY2(errors[1].isEmpty(), qPrintable(errors[1]));
    QSet<QString> keys;
    QMap<QString, int> perStation;
    for (const BoardRecord& record : Ledger(*url).attempts()) {
        keys.insert(record.attemptKey);
        ++perStation[record.station];
    }
    QCOMPARE(keys.size(), 16);
    QCOMPARE(perStation.value("station-1"), 8);
    QCOMPARE(perStation.value("station-2"), 8);
}

// A ledger in a folder that is not there yet: the row waits in the spool and goes along with
// the first write the ledger takes.
void TestLedger::unreachableLedgerSpools() {
    const QString folder = m_dir.filePath(QStringLiteral("later"));
    const LedgerUrl url = LedgerUrl::sqlite(folder + QStringLiteral("/ledger.sqlite"));
    const QString spoolPath = m_dir.filePath(QStringLiteral("unreachable-spool.sqlite"));
    LedgerWriter writer(url, spoolPath);
    const LedgerWriteResult spooled = writer.write(fullRecord());
    QCOMPARE(spooled.destination, LedgerWriteResult::Destination::Spool);
    QCOMPARE(spooled.spoolPath, spoolPath);
    QCOMPARE(spooled.ledger, url.displayText());
    QVERIFY2(!spooled.reason.isEmpty() && !spooled.reason.startsWith(QLatin1String("ledger ")),
             qPrintable(spooled.reason));
    QVERIFY(spooled.note());
    const QString spooledText = spooled.note()->english();
    QVERIFY2(spooledText.contains(spoolPath) &&
                 spooledText.contains(QLatin1String("tarnwell-cli ledger sync")),
             qPrintable(spooledText));
    QCOMPARE(writer.spool().size(), 1);

    QVERIFY(QDir().mkpath(folder));
    const LedgerWriteResult written = writer.write(bareRecord());
    QCOMPARE(written.destination, LedgerWriteResult::Destination::Ledger);
    QCOMPARE(written.spooledSent, 1);
    QVERIFY(!written.note());
    QCOMPARE(writer.spool().size(), 0);
    QCOMPARE(Ledger(url).attempts().size(), 2);
}

void TestLedger::recordInNeitherPlace_data() {
    QTest::addColumn<QString>("spoolName");
    QTest::addColumn<bool>("diskFull");
    QTest::newRow("spool folder cannot be made") << "a-file/spool.sqlite" << false;
    QTest::newRow("disk full") << "full-spool.sqlite" << true;
}

// Neither the ledger nor the spool takes the row: the result names both and why, and no empty
// spool is left for a later sync to trip on.
void TestLedger::recordInNeitherPlace() {
    QFETCH(QString, spoolName);
    QFETCH(bool, diskFull);
    QVERIFY(writeFile(m_dir.filePath(QStringLiteral("a-file")), "not a folder"));
    const LedgerUrl url = LedgerUrl::sqlite(m_dir.filePath(QStringLiteral("gone/ledger.sqlite")));
    const QString spoolPath = m_dir.filePath(spoolName);
    LedgerWriter writer(url, spoolPath);
    // A file size limit of 0 fails every write as a full disk does.
    rlimit before{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit full = before;
    full.rlim_cur = 0;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    if (diskFull)
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &full), 0);
    const LedgerWriteResult result = writer.write(fullRecord());
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &before), 0);
    std::signal(SIGXFSZ, oldHandler);
    QCOMPARE(result.destination, LedgerWriteResult::Destination::Nowhere);
    QVERIFY(result.note());
    const QString message = result.note()->english();
    QVERIFY2(message.startsWith(QStringLiteral("the board's record is lost: ledger ") +
                                url.displayText()),
             qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("; spool %1: ").arg(spoolPath)), qPrintable(message));
    QVERIFY2(!QFileInfo::exists(spoolPath), "no empty spool is left behind");
}

// A crash after the ledger took a row and before the spool let it go: sent again, kept once.
void TestLedger::spooledRowAlreadySentNotDoubled() {
    const auto url = freshLedger(kSqlite);
    Ledger(*url).write(fullRecord());
    const QString spoolPath = m_dir.filePath(QStringLiteral("crashed-spool.sqlite"));
    Spool spool(spoolPath);
    spool.add(fullRecord(), *url);
    spool.add(bareRecord(), *url);
    LedgerWriter writer(*url, spoolPath);
    const SpoolSync sync = writer.sync();
    QVERIFY2(sync.error.isEmpty(), qPrintable(sync.error));
    QCOMPARE(sync.sent, 2);
    QCOMPARE(sync.left, 0);
    QCOMPARE(Ledger(*url).attempts().size(), 2);
}

// The database goes away in the middle of a run and comes back: `ledger sync` sends what the
// spool kept, and a second sync sends nothing twice.
void TestLedger::postgresStoppedMidRun() {
    FRESH_LEDGER_OR_SKIP(url, kPostgres);
    const QString spoolPath = m_dir.filePath(QStringLiteral("stopped-spool.sqlite"));
    LedgerWriter writer(*url, spoolPath);
    auto board = [](int n) {
        BoardRecord record = bareRecord();
        record.attemptKey = QStringLiteral("board-%1").arg(n);
        return record;
    };
    for (int n = 1; n <= 2; ++n)
        QCOMPARE(writer.write(board(n)).destination, LedgerWriteResult::Destination::Ledger);
    m_postgres->stop();
    for (int n = 3; n <= 5; ++n) {
        const LedgerWriteResult result = writer.write(board(n));
        QCOMPARE(result.destination, LedgerWriteResult::Destination::Spool);
        const QString said = result.note()->english();
        QVERIFY2(!said.contains(PostgresCluster::password()), qPrintable(said));
    }
    QCOMPARE(writer.spool().size(), 3);
    QVERIFY2(m_postgres->start(), qPrintable(m_postgres->error()));

    const QStringList sync{"ledger",  "sync",   "--ledger", m_postgres->url(url->database),
                           "--spool", spoolPath};
    const CliRun first = runCli(sync, std::chrono::seconds(30));
    QCOMPARE(first.exitCode, 0);
    QVERIFY2(first.out.startsWith("Sent 3 records from " + spoolPath.toUtf8()), first.out);
    QVERIFY2(!first.out.contains(PostgresCluster::password().toUtf8()), first.out);
    const CliRun second = runCli(sync, std::chrono::seconds(30));
    QCOMPARE(second.exitCode, 0);
    QVERIFY2(second.out.startsWith("Sent 0 records"), second.out);
    QStringList keys;
    for (const BoardRecord& record : Ledger(*url).attempts())
        keys << record.attemptKey;
    QCOMPARE(keys, (QStringList{"board-1", "board-2", "board-3", "board-4", "board-5"}));
}

std::optional<TestLedger::Relayed> TestLedger::relayedLedger() {
    const auto url = freshLedger(kPostgres);
    if (!url)
        return std::nullopt;
    Relayed ledger{*url, *url, QString(), std::make_unique<FrozenRelay>(*url->port)};
    if (ledger.relay->port() == 0)
        return std::nullopt;
    ledger.relayed.port = ledger.relay->port();
    ledger.relayedText = m_postgres->url(url->database)
                             .replace(QStringLiteral(":%1/").arg(*url->port),
                                      QStringLiteral(":%1/").arg(ledger.relay->port()));
    return ledger;
}

#define RELAYED_LEDGER_OR_SKIP(name)                                                               \
    auto name = relayedLedger();                                                                   \
    if (!name)                                                                                     \
        QSKIP(qPrintable("PostgreSQL or the relay unavailable: " + postgresUnavailable()));

void TestLedger::frozenLedgerSpools_data() {
    QTest::addColumn<bool>("connectedFirst");
    QTest::newRow("frozen while connected") << true;
    QTest::newRow("frozen before connecting") << false;
}

// A server that stops answering, the connection open: the write gives up within its limit and
// the row waits in the spool, with a message naming the ledger.
void TestLedger::frozenLedgerSpools() {
    QFETCH(bool, connectedFirst);
    RELAYED_LEDGER_OR_SKIP(ledger);
    const QString spoolPath = m_dir.filePath(QStringLiteral("frozen-%1.sqlite").arg(m_databases));
    LedgerWriter writer(ledger->relayed, spoolPath);
    if (connectedFirst)
        QCOMPARE(writer.write(numberedBoard(1)).destination,
                 LedgerWriteResult::Destination::Ledger);
    QVERIFY(ledger->relay->freeze());
    QElapsedTimer clock;
    clock.start();
    const LedgerWriteResult result = writer.write(numberedBoard(2));
    QVERIFY2(clock.elapsed() < kHangBoundMs, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(result.destination, LedgerWriteResult::Destination::Spool);
    QCOMPARE(result.ledger, ledger->relayed.displayText());
    if (connectedFirst) {
        QVERIFY2(result.reason.contains(QLatin1String("no answer within 5 s")),
                 qPrintable(result.reason));
        QVERIFY(result.cut);
        QCOMPARE(result.cut->kind(), StatementCut::Kind::TimedOut);
        QCOMPARE(result.cut->seconds(), 5.0);
        QCOMPARE(result.note()->cut->kind(), StatementCut::Kind::TimedOut);
    }
    QCOMPARE(writer.spool().size(), 1);
    QCOMPARE(Ledger(ledger->direct).attempts().size(), connectedFirst ? 1 : 0);
}

void TestLedger::stoppedKeeperCutsStuckWrite_data() {
    QTest::addColumn<LedgerTrouble>("trouble");
    QTest::newRow("postgresql frozen before connecting") << LedgerTrouble::PostgresFrozenAtStart;
    QTest::newRow("postgresql frozen while connected") << LedgerTrouble::PostgresFrozenMidRun;
    QTest::newRow("sqlite locked") << LedgerTrouble::SqliteLocked;
}

// Stopping the keeper cuts a write the ledger holds up, or leaves behind a thread stuck in a
// connect: it returns at once with the row in the spool.
void TestLedger::stoppedKeeperCutsStuckWrite() {
    QFETCH(LedgerTrouble, trouble);
    std::optional<Relayed> relayed;
    std::optional<LedgerUrl> url;
    std::unique_ptr<SqliteWriteLock> lock;
    if (trouble == LedgerTrouble::SqliteLocked) {
        url = freshLedger(kSqlite);
        Ledger{*url};
        lock = std::make_unique<SqliteWriteLock>(url->path);
        QVERIFY(lock->isHeld());
    } else {
        relayed = relayedLedger();
        if (!relayed)
            QSKIP(qPrintable("PostgreSQL or the relay unavailable: " + postgresUnavailable()));
        url = relayed->relayed;
        if (trouble == LedgerTrouble::PostgresFrozenAtStart) {
            url->host = QStringLiteral("127.0.0.1,127.0.0.1,127.0.0.1,127.0.0.1");
            QVERIFY(relayed->relay->freeze());
        }
    }
    const QString spoolPath = m_dir.filePath(QStringLiteral("keeper-%1.sqlite").arg(m_databases));
    QStringList notes;
    QList<StatementCut::Kind> cuts;
    QMutex notesLock;
    RecordKeeper keeper(*url, spoolPath, [&](const RecordNote& note) {
        const QMutexLocker noteLock(&notesLock);
        notes << note.english();
        if (note.cut)
            cuts << note.cut->kind();
    });
    if (trouble != LedgerTrouble::PostgresFrozenAtStart) {
        // Asked and answered: the keeper holds its connection.
        const StopSignal running;
        QVERIFY(!keeper.isFlashedWith(QStringLiteral("286DCD010203"), QString(64, 'a'), QString(),
                                      running));
    }
    if (trouble == LedgerTrouble::PostgresFrozenMidRun)
        QVERIFY(relayed->relay->freeze());
    keeper.record(numberedBoard(1));
    QElapsedTimer clock;
    clock.start();
    const RecordKeeper::Left left = keeper.finish(std::chrono::milliseconds(0));
    QVERIFY2(clock.elapsed() < kInterruptBoundMs, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(left.onlyInSpool, 1);
    QCOMPARE(left.lost, 0);
    QCOMPARE(Spool(spoolPath).size(), 1);
    const QMutexLocker noteLock(&notesLock);
    QVERIFY2(notes.join('\n').contains(QLatin1String("stopped before the ledger answered")),
             qPrintable(notes.join('\n')));
    QVERIFY(cuts.contains(StatementCut::Kind::Stopped));
}

// `ledger sync` against a frozen server ends with the rows still in the spool.
void TestLedger::syncWithFrozenLedgerEnds() {
    RELAYED_LEDGER_OR_SKIP(ledger);
    const QString spoolPath = m_dir.filePath(QStringLiteral("frozen-sync-spool.sqlite"));
    Spool spool(spoolPath);
    spool.add(numberedBoard(1), ledger->relayed);
    spool.add(numberedBoard(2), ledger->relayed);
    QVERIFY(ledger->relay->freeze());
    QElapsedTimer clock;
    clock.start();
    const CliRun run =
        runCli({"ledger", "sync", "--ledger", ledger->relayedText, "--spool", spoolPath},
               std::chrono::milliseconds(2 * kHangBoundMs));
    QVERIFY2(clock.elapsed() < kHangBoundMs, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains("0 records sent, 2 left in " + spoolPath.toUtf8()), run.err);
    QCOMPARE(spool.size(), 2);
}

void TestLedger::interruptWithTroubledLedger_data() {
    addTroubleRows({LedgerTrouble::PostgresFrozenAtStart, LedgerTrouble::PostgresFrozenMidRun,
                    LedgerTrouble::SqliteLocked, LedgerTrouble::SqliteAndSpoolLocked});
}

// A board being flashed, the ledger in trouble: Ctrl-C or SIGTERM ends the process within its
// 2 s, and the interrupted board's row is in the ledger or the spool (a row only in the spool
// makes the exit status 1), or, when neither takes it, said lost with exit status 1.
std::optional<TestLedger::TroubledLedger> TestLedger::troubledLedger(LedgerTrouble trouble,
                                                                     const QTemporaryDir& work) {
    TroubledLedger ledger;
    ledger.spoolPath = work.filePath(Spool::defaultPath());
    if (trouble == LedgerTrouble::PostgresFrozenAtStart ||
        trouble == LedgerTrouble::PostgresFrozenMidRun) {
        ledger.relayed = relayedLedger();
        if (!ledger.relayed)
            return std::nullopt;
        ledger.direct = ledger.relayed->direct;
        ledger.ledgerText = ledger.relayed->relayedText;
        // Made beforehand: a server frozen during the run's making of the tables would keep
        // their locks, and the test could not look.
        Ledger{ledger.direct};
    } else {
        ledger.direct = LedgerUrl::sqlite(work.filePath(QStringLiteral("ledger.sqlite")));
        Ledger{ledger.direct};
        ledger.ledgerText = ledger.direct.path;
        ledger.locks.push_back(std::make_unique<SqliteWriteLock>(ledger.direct.path));
    }
    if (trouble == LedgerTrouble::SqliteAndSpoolLocked) {
        Spool(ledger.spoolPath)
            .add(numberedBoard(1),
                 LedgerUrl::sqlite(work.filePath(QStringLiteral("other.sqlite"))));
        ledger.locks.push_back(std::make_unique<SqliteWriteLock>(ledger.spoolPath));
    }
    if (trouble == LedgerTrouble::PostgresFrozenAtStart) {
        ledger.ledgerText.replace(QStringLiteral("@127.0.0.1:"),
                                  QStringLiteral("@127.0.0.1,127.0.0.1,127.0.0.1,127.0.0.1:"));
        if (!ledger.relayed->relay->freeze())
            return std::nullopt;
    }
    return ledger;
}

#define TROUBLED_LEDGER_OR_SKIP(ledger, trouble, work)                                             \
    auto ledger = troubledLedger(trouble, work);                                                   \
    if (!ledger)                                                                                   \
        QSKIP(qPrintable("PostgreSQL or the relay unavailable: " + postgresUnavailable()));        \
    for (const auto& lock : ledger->locks)                                                         \
        QVERIFY(lock->isHeld());

// A board being flashed, the ledger in trouble: Ctrl-C or SIGTERM ends the process within its
// 2 s, and the interrupted board's row is in the ledger or the spool (a row only in the spool
// makes the exit status 1), or, when neither takes it, said lost with exit status 1.
void TestLedger::interruptWithTroubledLedger() {
    QFETCH(LedgerTrouble, trouble);
    QFETCH(bool, station);
    QFETCH(int, signal);
    QTemporaryDir work;
    QVERIFY(work.isValid());
    TROUBLED_LEDGER_OR_SKIP(ledger, trouble, work);

    const QString image = work.filePath(QStringLiteral("firmware.img"));
    QVERIFY(writeFile(image, randomImage(200'003)));
    ChipSim chip;
    QVERIFY(chip.start({"--bootloader", "--pace"}));
    QProcess cli;
    startOnBoard(cli, work, chip, station,
                 {"--sync-timeout", "5", "--no-reset", "--ledger", ledger->ledgerText, image});
    if (QTest::currentTestFailed())
        return;
    QVERIFY(chip.waitForEvent("block 2", std::chrono::seconds(20)));
    if (trouble == LedgerTrouble::PostgresFrozenMidRun)
        QVERIFY(ledger->relayed->relay->freeze());
    interruptInTime(cli, signal);
    if (QTest::currentTestFailed())
        return;
    const QByteArray err = cli.readAllStandardError();
    ledger->locks.clear();
    if (trouble == LedgerTrouble::SqliteAndSpoolLocked) {
        QVERIFY2(cli.exitCode() == 1, err);
        QVERIFY2(
            err.contains("lost: in neither the ledger nor the spool " + ledger->spoolPath.toUtf8()),
            err);
        QCOMPARE(Ledger(ledger->direct).attempts().size(), 0);
        QCOMPARE(Spool(ledger->spoolPath).size(), 1); // the other ledger's row alone
        return;
    }
    checkInterruptedRows(cli, err, signal, ledger->direct, ledger->spoolPath, 1);
}

void TestLedger::interruptAskingTroubledLedger_data() {
    addTroubleRows({LedgerTrouble::PostgresFrozenAtStart, LedgerTrouble::PostgresFrozenMidRun,
                    LedgerTrouble::SqliteLocked});
}

// With --skip-flashed, a board waits for the ledger to say whether it holds the image already;
// the ledger in trouble does not answer. Ctrl-C or SIGTERM ends that wait and the process within
// its 2 s: the board is neither skipped nor flashed but interrupted, its row in the ledger or
// the spool. With SQLite, the ledger's lock holds up the rows an earlier run left in the spool,
// and the question waits behind them.
void TestLedger::interruptAskingTroubledLedger() {
    QFETCH(LedgerTrouble, trouble);
    QFETCH(bool, station);
    QFETCH(int, signal);
    QTemporaryDir work;
    QVERIFY(work.isValid());
    TROUBLED_LEDGER_OR_SKIP(ledger, trouble, work);
    const bool earlierRow = trouble == LedgerTrouble::SqliteLocked;
    if (earlierRow)
        Spool(ledger->spoolPath).add(numberedBoard(1), ledger->direct);

    const QString image = work.filePath(QStringLiteral("firmware.img"));
    QVERIFY(writeFile(image, randomImage(20'003)));
    ChipSim chip;
    QVERIFY(chip.start({}));
    QProcess cli;
    startOnBoard(cli, work, chip, station,
                 {"--no-reset", "--before", "reset", "--ledger", ledger->ledgerText,
                  "--skip-flashed", image});
    if (QTest::currentTestFailed())
        return;
    if (trouble == LedgerTrouble::PostgresFrozenMidRun) {
        // Connected at start, frozen before the MAC is read and the ledger asked.
        QVERIFY(QTest::qWaitFor([&] { return isConnectedTo(ledger->direct); }, 10000));
        QVERIFY(ledger->relayed->relay->freeze());
    }
    // One board shows the MAC it read just before asking; the station only says when the chip
    // was asked for it.
    QByteArray shown;
    if (station)
        QVERIFY(chip.waitForEvent("mac", std::chrono::seconds(20)));
    else
        QTRY_VERIFY_WITH_TIMEOUT((shown += cli.readAllStandardOutput()).contains("MAC:"), 20000);
    interruptInTime(cli, signal);
    if (QTest::currentTestFailed())
        return;
    const QByteArray err = cli.readAllStandardError();
    ledger->locks.clear();
    checkInterruptedRows(cli, err, signal, ledger->direct, ledger->spoolPath, earlierRow ? 2 : 1);
    QVERIFY2(!chip.events().contains(QStringLiteral("block 1")), qPrintable(err));
}

void TestLedger::spoolBelongsToItsLedger_data() {
    QTest::addColumn<QString>("backend");
    addBackendRows("the other ledger");
}

// Each spooled row goes only to the ledger it was meant for; a sync with another ledger leaves it
// alone and says so.
void TestLedger::spoolBelongsToItsLedger() {
    QFETCH(QString, backend);
    const auto mine = freshLedger(kSqlite);
    FRESH_LEDGER_OR_SKIP(other, backend);
    const QString spoolPath = m_dir.filePath(QStringLiteral("shared-%1.sqlite").arg(m_databases));
    Spool spool(spoolPath);
    spool.add(numberedBoard(1), *mine);
    spool.add(numberedBoard(2), *other);
    spool.add(numberedBoard(3), *mine);

    LedgerWriter toMine(*mine, spoolPath);
    const SpoolSync first = toMine.sync();
    QVERIFY2(first.error.isEmpty(), qPrintable(first.error));
    QCOMPARE(first.sent, 2);
    QCOMPARE(first.left, 0);
    QCOMPARE(first.forOtherLedgers, 1);
    QVERIFY(first.otherLedgersNote());
    const QString otherText = first.otherLedgersNote()->english();
    QVERIFY2(otherText.contains(QLatin1String("another ledger")), qPrintable(otherText));
    QCOMPARE(Ledger(*other).attempts().size(), 0);

    const SpoolSync second = LedgerWriter(*other, spoolPath).sync();
    QCOMPARE(second.sent, 1);
    QCOMPARE(second.forOtherLedgers, 0);
    QVERIFY(!second.otherLedgersNote());
    QCOMPARE(spool.size(), 0);
    QCOMPARE(Ledger(*mine).attempts().size(), 2);
    QCOMPARE(Ledger(*other).attempts().constFirst().attemptKey, QStringLiteral("board-2"));
}

void TestLedger::spoolRefusedAsLedger_data() {
    QTest::addColumn<QString>("prefix");
    QTest::newRow("sqlite: URL") << "sqlite:";
    QTest::newRow("bare path") << "";
}

// The spool given as the ledger would send its rows to itself: a usage error.
void TestLedger::spoolRefusedAsLedger() {
    QFETCH(QString, prefix);
    const QString spoolPath = m_dir.filePath(QStringLiteral("self-spool.sqlite"));
    Spool(spoolPath).add(numberedBoard(1), LedgerUrl::sqlite(m_dir.filePath("elsewhere.sqlite")));
    const CliRun run =
        runCli({"ledger", "sync", "--ledger", prefix + spoolPath, "--spool", spoolPath});
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains("is the spool itself"), run.err);
    QCOMPARE(Spool(spoolPath).size(), 1);
}

// Two `ledger sync` at once: each says what it sent, and together they sent each row once.
void TestLedger::concurrentSyncsAddUp() {
    const auto url = freshLedger(kSqlite);
    const QString spoolPath = m_dir.filePath(QStringLiteral("contended-spool.sqlite"));
    constexpr int kRows = 150;
    Spool spool(spoolPath);
    for (int n = 1; n <= kRows; ++n)
        spool.add(numberedBoard(n), *url);
    const QStringList sync{"ledger", "sync", "--ledger", url->path, "--spool", spoolPath};
    QProcess first;
    QProcess second;
    first.start(QStringLiteral(CLI_PATH), sync);
    second.start(QStringLiteral(CLI_PATH), sync);
    int total = 0;
    static const QRegularExpression sent(QStringLiteral("^Sent ([0-9]+) records"));
    for (QProcess* run : {&first, &second}) {
        QVERIFY(run->waitForFinished(int(2 * kHangBoundMs)));
        QVERIFY2(run->exitCode() == 0, run->readAllStandardError().constData());
        const QString out = QString::fromUtf8(run->readAllStandardOutput());
        const auto match = sent.match(out);
        QVERIFY2(match.hasMatch(), qPrintable(out));
        total += match.captured(1).toInt();
    }
    QCOMPARE(total, kRows);
    QCOMPARE(spool.size(), 0);
    QCOMPARE(Ledger(*url).attempts().size(), kRows);
}

void TestLedger::chipTextStored_data() {
    addStoredTextRows({
        {"NUL and what follows", QStringLiteral("boot\0rest of line"),
         QStringLiteral("boot\\x00rest of line")},
        {"terminal controls", QStringLiteral("\x1b[31mred\x07\r"),
         QStringLiteral("\\x1b[31mred\\x07\\x0d")},
        {"DEL and C1", QStringLiteral("a\x7f") + QChar(0x85), QStringLiteral("a\\x7f\\x85")},
        {"lone surrogate", QStringLiteral("x") + QChar(0xd800) + QStringLiteral("y"),
         QStringLiteral("x\\ud800y")},
        {"lines, tabs and non-ASCII kept", QStringLiteral("Zoë\tß\n✓ 😀"),
         QStringLiteral("Zoë\tß\n✓ 😀")},
    });
}

// Text from the chip may hold any byte: both databases take it, escaped, in every text column.
void TestLedger::chipTextStored() {
    QFETCH(QString, backend);
    QFETCH(QString, text);
    QFETCH(QString, stored);
    FRESH_LEDGER_OR_SKIP(url, backend);
    BoardRecord record = fullRecord();
    record.error = text;
    record.macReply = text;
    Ledger ledger(*url);
    QVERIFY(ledger.write(record));
    const QList<BoardRecord> kept = ledger.attempts();
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept.constFirst().error.value_or(QString()), stored);
    QCOMPARE(kept.constFirst().macReply.value_or(QString()), stored);
}

void TestLedger::refusedRowLeavesSpoolMoving_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("sqlite, trigger")
        << kSqlite
        << "CREATE TRIGGER refuse BEFORE INSERT ON boards WHEN NEW.station = 'refused' "
           "BEGIN SELECT RAISE(ABORT, 'station refused'); END";
    QTest::newRow("postgresql, check")
        << kPostgres << "ALTER TABLE boards ADD CONSTRAINT refuse CHECK (station <> 'refused')";
}

// A row the ledger refuses for what it holds stays in the spool, named; the rows behind it go.
void TestLedger::refusedRowLeavesSpoolMoving() {
    QFETCH(QString, backend);
    QFETCH(QString, refusal);
    FRESH_LEDGER_OR_SKIP(url, backend);
    { Ledger made(*url); }
    QVERIFY(execRaw(*url, refusal));
    const QString spoolPath = m_dir.filePath(QStringLiteral("refusing-%1.sqlite").arg(backend));
    Spool spool(spoolPath);
    BoardRecord refused = numberedBoard(2);
    refused.station = QStringLiteral("refused");
    refused.port = QStringLiteral("/dev/ttyREFUSED");
    for (const BoardRecord& record : {numberedBoard(1), refused, numberedBoard(3)})
        spool.add(record, *url);
    LedgerWriter writer(*url, spoolPath);
    const SpoolSync sync = writer.sync();
    QCOMPARE(sync.sent, 2);
    QCOMPARE(sync.left, 1);
    QVERIFY2(sync.error.contains(QLatin1String("/dev/ttyREFUSED")) &&
                 sync.error.contains(QLatin1String("stays in the spool")),
             qPrintable(sync.error));
    QStringList keys;
    for (const BoardRecord& record : Ledger(*url).attempts())
        keys << record.attemptKey;
    QCOMPARE(keys, (QStringList{"board-1", "board-3"}));
    QCOMPARE(Ledger(LedgerUrl::sqlite(spoolPath)).attempts().constFirst().attemptKey,
             QStringLiteral("board-2"));
}

void TestLedger::refusedRowsNamedInTheWritersNote_data() {
    refusedRowLeavesSpoolMoving_data();
}

// Rows the ledger refuses while it takes a new board's record are named in the writer's note,
// oldest first: each a fact (the board's MAC when known, its port, its start, the ledger's
// words) that the command line prints in its English.
void TestLedger::refusedRowsNamedInTheWritersNote() {
    QFETCH(QString, backend);
    QFETCH(QString, refusal);
    FRESH_LEDGER_OR_SKIP(url, backend);
    { Ledger made(*url); }
    QVERIFY(execRaw(*url, refusal));
    const QString spoolPath = m_dir.filePath(QStringLiteral("naming-%1.sqlite").arg(backend));
    BoardRecord withMac = fullRecord();
    BoardRecord withoutMac = bareRecord();
    Spool spool(spoolPath);
    for (BoardRecord* record : {&withMac, &withoutMac}) {
        record->station = QStringLiteral("refused");
        spool.add(*record, *url);
    }
    LedgerWriter writer(*url, spoolPath);
    const LedgerWriteResult result = writer.write(numberedBoard(1));
    QCOMPARE(result.destination, LedgerWriteResult::Destination::Ledger);
    const std::optional<RecordNote> note = result.note();
    QVERIFY(note);
    QCOMPARE(note->kind, RecordNote::Kind::SpoolNotSent);
    QCOMPARE(note->refusedRows.size(), 2);
    const SpoolRowRefused& first = note->refusedRows.at(0);
    const SpoolRowRefused& second = note->refusedRows.at(1);
    QCOMPARE(first.mac, withMac.mac);
    QCOMPARE(first.port, withMac.port);
    QCOMPARE(first.startedAt, withMac.startedAt);
    QVERIFY(!second.mac);
    QCOMPARE(second.port, withoutMac.port);
    QCOMPARE(second.startedAt, withoutMac.startedAt);
    for (const SpoolRowRefused& row : note->refusedRows)
        QVERIFY2(row.ledgerSaid.contains(QLatin1String("refuse")), qPrintable(row.ledgerSaid));
    QCOMPARE(
        note->english(),
        QStringLiteral("records kept in %1 not sent: the record of 28D0F5A1B2C3 on "
                       "/dev/ttyUSB0 at 2026-03-01T08:00:00.123Z stays in the spool: %2; the "
                       "record of a board on /dev/pts/3 at 2026-03-01T09:00:00.000Z stays in "
                       "the spool: %3")
            .arg(QFileInfo(spoolPath).absoluteFilePath(), first.ledgerSaid, second.ledgerSaid));
}

void TestLedger::interruptedRowKeepsMacAndSpeed_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("baud");
    QTest::newRow("sqlite, Ctrl-C, 2000000") << kSqlite << SIGINT << "2000000";
    QTest::newRow("sqlite, SIGTERM, 921600") << kSqlite << SIGTERM << "921600";
    QTest::newRow("postgresql, Ctrl-C, 460800") << kPostgres << SIGINT << "460800";
}

// A board interrupted in its transfer was read and switched already: its report line and its
// row name its MAC and the speed it went at.
void TestLedger::interruptedRowKeepsMacAndSpeed() {
    QFETCH(QString, backend);
    QFETCH(int, signal);
    QFETCH(QString, baud);
    FRESH_LEDGER_OR_SKIP(url, backend);
    const QString ledgerText = backend == kSqlite ? url->path : m_postgres->url(url->database);
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString image = work.filePath(QStringLiteral("firmware.img"));
    const QString report = work.filePath(QStringLiteral("report.jsonl"));
    QVERIFY(writeFile(image, randomImage(200'003)));
    ChipSim chip;
    QVERIFY(chip.start({"--bootloader", "--pace", "--mac", "28-6D-CD-0A-0B-0C"}));
    QProcess cli;
    cli.setWorkingDirectory(work.path());
    cli.start(QStringLiteral(CLI_PATH),
              {"flash", "-p", chip.portName(), "-b", baud, "--sync-timeout", "5", "--no-reset",
               "--ledger", ledgerText, "--report", report, image});
    QVERIFY(chip.waitForEvent("block 2", std::chrono::seconds(20)));
    QVERIFY(interrupt(cli, signal));
    QVERIFY(cli.waitForFinished(int(kHangBoundMs)));
    const QList<BoardRecord> rows = Ledger(*url).attempts();
    QCOMPARE(rows.size(), 1);
    const BoardRecord& row = rows.constFirst();
    QCOMPARE(row.outcome, BoardOutcome::Interrupted);
    QCOMPARE(row.mac, std::optional<QString>(QStringLiteral("286DCD0A0B0C")));
    QCOMPARE(row.speed, std::optional<qint32>(baud.toInt()));
    const QJsonObject line = QJsonDocument::fromJson(readFile(report)).object();
    QCOMPARE(line.value(QLatin1String("outcome")).toString(), QStringLiteral("interrupted"));
    QCOMPARE(line.value(QLatin1String("mac")).toString(), QStringLiteral("286DCD0A0B0C"));
    QCOMPARE(line.value(QLatin1String("speed")).toInt(), baud.toInt());
}

void TestLedger::readingLeavesSchemaAlone_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("version"); // 0: no schema at all
    QTest::addColumn<QString>("refusal");
    for (const QString& backend : {kSqlite, kPostgres}) {
        QTest::newRow(qPrintable(backend + ", empty database"))
            << backend << 0 << "it holds no tarnwell ledger yet";
        QTest::newRow(qPrintable(backend + ", older schema"))
            << backend << 1
            << QStringLiteral("schema is version 1, older than version %1")
                   .arg(LedgerSchema::knownVersion());
        QTest::newRow(qPrintable(backend + ", newer schema"))
            << backend << 99
            << QStringLiteral("schema is version 99, newer than version %1")
                   .arg(LedgerSchema::knownVersion());
    }
}

// Opened for reading, a ledger that is not of this version says so and stays as it was.
void TestLedger::readingLeavesSchemaAlone() {
    QFETCH(QString, backend);
    QFETCH(int, version);
    QFETCH(QString, refusal);
    FRESH_LEDGER_OR_SKIP(url, backend);
    if (url->kind == LedgerUrl::Kind::Sqlite)
        QVERIFY(writeFile(url->path, {}));
    if (version != 0) {
        { Ledger made(*url); }
        QVERIFY(
            execRaw(*url, QStringLiteral("UPDATE schema_version SET version = %1").arg(version)));
    }
    const QString message = failureOf([&] { Ledger reader(*url, Ledger::Access::ReadOnly); });
    QVERIFY2(message.startsWith(QStringLiteral("ledger ") + url->displayText()) &&
                 message.contains(refusal),
             qPrintable(message));
    // The test's own statements tell what is there: no table made, no version changed.
    const QString unchanged =
        version == 0 ? QStringLiteral("CREATE TABLE schema_version (version INTEGER)")
                     : QStringLiteral("DELETE FROM schema_version WHERE version = %1").arg(version);
    QVERIFY(execRaw(*url, unchanged));
}

void TestLedger::readingRefusesWrites_data() {
    QTest::addColumn<QString>("backend");
    addBackendRows("current schema");
}

// A reader's connection takes no write, so no command that only reads can change the records.
void TestLedger::readingRefusesWrites() {
    QFETCH(QString, backend);
    FRESH_LEDGER_OR_SKIP(url, backend);
    { Ledger(*url).write(fullRecord()); }
    Ledger reader(*url, Ledger::Access::ReadOnly);
    QCOMPARE(reader.attempts().size(), 1);
    const QString message = failureOf([&] { reader.write(bareRecord()); });
    QVERIFY2(message.contains(QLatin1String("read-only")) ||
                 message.contains(QLatin1String("readonly")),
             qPrintable(message));
    QCOMPARE(Ledger(*url).attempts().size(), 1);
}

void TestLedger::statementLimitByAccess_data() {
    QTest::addColumn<Ledger::Access>("access");
    QTest::addColumn<QString>("statementTimeout");
    QTest::addColumn<QString>("connectionCheck");
    QTest::newRow("written: a board waits") << Ledger::Access::ReadWrite << "4s"
                                            << "0";
    QTest::newRow("read for figures") << Ledger::Access::ReadOnly << "59s"
                                      << "1s";
}

// The server's own settings on the ledger's connection: a write is cancelled there a second
// before its guard's 5 s, a read for figures before its 60 s, and a reader that is gone is
// looked for while its statement runs.
void TestLedger::statementLimitByAccess() {
    QFETCH(Ledger::Access, access);
    QFETCH(QString, statementTimeout);
    QFETCH(QString, connectionCheck);
    FRESH_LEDGER_OR_SKIP(url, kPostgres);
    { Ledger made(*url); }
    const QStringList before = QSqlDatabase::connectionNames();
    Ledger ledger(*url, access);
    QStringList opened = QSqlDatabase::connectionNames();
    opened.removeIf([&](const QString& name) { return before.contains(name); });
    QCOMPARE(opened.size(), 1);
    const auto setting = [&](const char* name) {
        QSqlQuery show(QSqlDatabase::database(opened.constFirst()));
        return show.exec(QStringLiteral("SHOW %1").arg(QLatin1String(name))) && show.next()
                   ? show.value(0).toString()
                   : show.lastError().text();
    };
    QCOMPARE(setting("statement_timeout"), statementTimeout);
    QCOMPARE(setting("client_connection_check_interval"), connectionCheck);
}

// A statistics statement the server cancels for its time after its first rows have come is a
// failure with the server's reason, not the figures of the rows that came. The groups come
// first, several send buffers of them; the passed attempts' seconds, counted next in the same
// statement, are read through a view whose column takes far longer than the statement's limit.
void TestLedger::statsTimedOutAmongRows() {
    FRESH_LEDGER_OR_SKIP(url, kPostgres);
    { Ledger made(*url); }
    const QStringList fixture{
        QStringLiteral("INSERT INTO boards (station, port, image, image_size, image_sha256, "
                       "started_at, ended_at, seconds, outcome, tool_version, attempt_key) SELECT "
                       "'station-' || i, '/dev/pts/1', '/srv/fw/app.img', 1, repeat('b', 64), "
                       "timestamptz '2026-03-01 08:00Z' + i * interval '1 minute', timestamptz "
                       "'2026-03-01 08:00:20Z' + i * interval '1 minute', 20, 'success', '1.0.1', "
                       "'bulk-' || i FROM generate_series(1, 1000) AS n(i)"),
        QStringLiteral("CREATE SCHEMA slow"),
        // Stable, so that only the statement's parts that read the column call it.
        QStringLiteral("CREATE FUNCTION slow.late(seconds double precision) RETURNS double "
                       "precision STABLE LANGUAGE plpgsql AS 'BEGIN PERFORM pg_sleep(60); RETURN "
                       "seconds; END'"),
        QStringLiteral("CREATE VIEW slow.boards AS SELECT id, station, port, lot, operator, image, "
                       "adapter, mac, outcome, stage, cause, started_at, ended_at, first_try, "
                       "slow.late(seconds) AS seconds FROM public.boards"),
        QStringLiteral("ALTER DATABASE %1 SET search_path = slow, public").arg(url->database),
    };
    for (const QString& sql : fixture)
        QVERIFY2(execRaw(*url, sql), qPrintable(sql));
    // The server cancels a read after 1 s; the guard would cut it at 2 s.
    Ledger ledger(*url, std::make_shared<StatementGuard>(std::chrono::milliseconds(2000)),
                  Ledger::Access::ReadOnly);
    StatsQuery query;
    query.by = {StatsDimension::Station};
    query.durationBins = 4;
    const QString failure = failureOf([&] { ledger.stats(query); });
    QVERIFY2(failure.contains(QLatin1String("canceling statement due to statement timeout")),
             qPrintable(failure));
}

QTEST_GUILESS_MAIN(TestLedger)
#include "tst_ledger.moc"
