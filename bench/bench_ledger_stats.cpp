// Statistics and the HTML report over a million attempts: a month of 8 stations, 50 lots, one
// attempt in ten a failure tried again, one in a hundred without a MAC, one in two hundred
// skipped. Timed on SQLite and on a throwaway PostgreSQL, then a filtered query once more on each
// without the board index, to show what it is worth. Goal: under 2 s for each.
// Filling a million rows takes minutes: `bench_ledger_stats FOLDER` keeps the SQLite ledger in
// FOLDER and measures the one already there on a later run.
#include "PostgresCluster.h"
#include "ledger/Ledger.h"
#include "report/LedgerReport.h"
#include "values/Failure.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>
#include <functional>

namespace {
constexpr int kRows = 1000000;
constexpr double kGoalSeconds = 2.0;

const char* const kColumns =
    "station, operator, lot, port, adapter, mac, stage, image, image_size, image_sha256, speed, "
    "tries, started_at, ended_at, seconds, outcome, error, cause, tool_version, attempt_key, "
    "usb_serial";

// Attempt i: every tenth (i % 10 == 8) fails and the next tries the same board again.
QString generatorSql(bool sqlite) {
    const QString mac = sqlite ? "printf('28D0F5%06X', i - (i % 10 = 9))"
                               : "'28D0F5' || lpad(upper(to_hex(i - (i % 10 = 9)::int)), 6, '0')";
    const QString start = sqlite ? "strftime('%Y-%m-%dT%H:%M:%f', 1772323200 + i * 2.6, "
                                   "'unixepoch') || 'Z'"
                                 : "to_timestamp(1772323200 + i * 2.6)";
    const QString end = sqlite ? "strftime('%Y-%m-%dT%H:%M:%f', 1772323200 + i * 2.6 + 20 + i % "
                                 "7, 'unixepoch') || 'Z'"
                               : "to_timestamp(1772323200 + i * 2.6 + 20 + i % 7)";
    const QString outcome = "CASE WHEN i % 200 = 3 THEN 'skipped' WHEN i % 10 = 8 THEN 'failed' "
                            "ELSE 'success' END";
    const QString cause = "CASE WHEN i % 10 = 8 THEN (CASE (i / 10) % 5 WHEN 0 THEN "
                          "'sync-timeout' WHEN 1 THEN 'transfer-refused' WHEN 2 THEN 'line-lost' "
                          "WHEN 3 THEN 'switch-failed' ELSE 'not-booted' END) END";
    const QString select =
        QStringLiteral(
            "SELECT 'line-' || (i % 8), 'op-' || (i % 5), 'L-' || (i / 20000), "
            "'/dev/ttyUSB' || (i % 4), '1a86:7523 A' || (i % 32), CASE WHEN i % 100 = 7 THEN "
            "NULL ELSE %1 END, 'boot', '/srv/fw/app-' || (i / 250000) || '.img', 1048576, "
            "'ab' || (i / 250000), 2000000, 1, %2, %3, 20 + i % 7, %4, CASE WHEN i % 10 = 8 THEN "
            "'failed' END, %5, 'bench', 'bench-' || i, 'A' || (i % 32)")
            .arg(mac, start, end, outcome, cause);
    if (sqlite)
        return QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n "
                              "WHERE i < %1) INSERT INTO boards (%2) %3 FROM n")
            .arg(kRows - 1)
            .arg(QLatin1String(kColumns), select);
    return QStringLiteral("INSERT INTO boards (%1) %2 FROM generate_series(0, %3) AS n(i)")
        .arg(QLatin1String(kColumns), select)
        .arg(kRows - 1);
}

bool runRaw(const LedgerUrl& url, const QStringList& statements) {
    const QString name = QStringLiteral("bench-raw");
    bool done = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(
            url.kind == LedgerUrl::Kind::Sqlite ? "QSQLITE" : "QPSQL", name);
        db.setDatabaseName(url.kind == LedgerUrl::Kind::Sqlite ? url.path : url.database);
        db.setHostName(url.host);
        db.setPort(url.port.value_or(-1));
        db.setUserName(url.user);
        db.setPassword(url.password);
        done = db.open();
        for (const QString& sql : statements) {
            QSqlQuery query(db);
            if (done && !query.exec(sql)) {
                std::printf("  %s\n", qPrintable(query.lastError().text()));
                done = false;
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return done;
}

double secondsOf(const std::function<void()>& run) {
    QElapsedTimer clock;
    clock.start();
    run();
    return double(clock.nsecsElapsed()) / 1e9;
}

// This process's CPU time: SQLite's work, not PostgreSQL's, which runs in the server.
double cpuSeconds() {
    return double(std::clock()) / CLOCKS_PER_SEC;
}

// A loaded machine stretches the wall time: say how loaded it was.
QString loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readLine()).section(' ', 0, 2)
                                          : QStringLiteral("unknown");
}

struct Timed {
    const char* what;
    std::function<void(Ledger&)> run;
};

// Each measured once; true when each met the goal.
bool measure(const char* backend, const LedgerUrl& url) {
    const LedgerFilter all;
    const auto statsBy = [](QList<StatsDimension> by) {
        return [by](Ledger& ledger) {
            StatsQuery query;
            query.by = by;
            ledger.stats(query);
        };
    };
    const QList<Timed> runs{
        {"stats", statsBy({})},
        {"stats --by station", statsBy({StatsDimension::Station})},
        {"stats --by lot --by station", statsBy({StatsDimension::Lot, StatsDimension::Station})},
        {"stats --by hour", statsBy({StatsDimension::Hour})},
        {"stats --lot L-7 --by station",
         [](Ledger& ledger) {
             StatsQuery query;
             query.filter.lot = QStringLiteral("L-7");
             query.by = {StatsDimension::Station};
             ledger.stats(query);
         }},
        {"report --html",
         [&](Ledger& ledger) {
             const QString html = LedgerReport::html(
                 LedgerReport::read(ledger, all, QDateTime::currentDateTimeUtc()));
             if (html.isEmpty())
                 std::printf("  empty report\n");
         }},
    };
    bool met = true;
    Ledger ledger(url);
    for (const Timed& timed : runs) {
        const double cpuBefore = cpuSeconds();
        QString failed;
        const double seconds = secondsOf([&] {
            try {
                timed.run(ledger);
            } catch (const Failure& cause) {
                failed = cause.text();
            }
        });
        met = met && failed.isEmpty() && seconds < kGoalSeconds;
        if (!failed.isEmpty()) {
            // A statement cut by its time limit still leaves the next ones to measure.
            std::printf("%-10s %-30s failed after %.2f s: %s\n", backend, timed.what, seconds,
                        qPrintable(failed));
            continue;
        }
        std::printf("%-10s %-30s %6.2f s (this process's CPU %5.2f s, load %s)%s\n", backend,
                    timed.what, seconds, cpuSeconds() - cpuBefore, qPrintable(loadAverage()),
                    seconds < kGoalSeconds ? "" : "  (over the goal)");
    }
    return met;
}

void fill(const LedgerUrl& url) {
    { Ledger created(url); }
    const bool sqlite = url.kind == LedgerUrl::Kind::Sqlite;
    const double seconds = secondsOf([&] {
        runRaw(url, {generatorSql(sqlite), sqlite ? "ANALYZE" : "VACUUM ANALYZE boards"});
    });
    std::printf("%-10s filled with %d attempts in %.1f s\n", sqlite ? "SQLite" : "PostgreSQL",
                kRows, seconds);
    // The rows went in past the ledger's own writing: opened as a ledger from before each
    // board's first attempt was marked, it marks them all, as an upgrade in the field does.
    runRaw(url,
           {"ALTER TABLE boards DROP COLUMN first_try", "UPDATE schema_version SET version = 6"});
    std::printf("%-10s upgraded, first attempts marked, in %.1f s\n",
                sqlite ? "SQLite" : "PostgreSQL", secondsOf([&] { Ledger upgraded(url); }));
    runRaw(url, {sqlite ? "ANALYZE" : "VACUUM ANALYZE boards"});
}

bool benchOne(const char* backend, const LedgerUrl& url, bool filled = false) {
    if (!filled)
        fill(url);
    const bool met = measure(backend, url);
    // A filtered selection numbers its boards' attempts itself, through the board index.
    runRaw(url, {"DROP INDEX boards_mac_started"});
    std::printf("%-10s without the index boards_mac_started (mac, started_at, id):\n", backend);
    Ledger ledger(url);
    StatsQuery query;
    query.filter.lot = QStringLiteral("L-7");
    query.by = {StatsDimension::Station};
    std::printf("%-10s %-30s %6.2f s\n", backend, "stats --lot L-7 --by station",
                secondsOf([&] { ledger.stats(query); }));
    // Put back for the next run over a kept ledger.
    runRaw(url, {"CREATE INDEX boards_mac_started ON boards (mac, started_at, id)"});
    return met;
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // Each figure shows as it is measured, even when a slow run is cut short.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QTemporaryDir temporary;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    const QString path = QDir(folder).filePath(QStringLiteral("l.sqlite"));
    bool met = benchOne("SQLite", LedgerUrl::sqlite(path), QFileInfo::exists(path));
    PostgresCluster postgres;
    if (!postgres.error().isEmpty() || !postgres.createDatabase(QStringLiteral("bench"))) {
        std::printf("PostgreSQL not measured: %s\n", qPrintable(postgres.error()));
        return met ? 0 : 1;
    }
    met = benchOne("PostgreSQL", LedgerUrl::parse(postgres.url(QStringLiteral("bench")))) && met;
    return met ? 0 : 1;
}
