// Ledger cost per board: the time one finished board's record takes through LedgerWriter (one
// transaction, the connection kept), on SQLite and on a throwaway PostgreSQL; then the cost of
// a record that goes to the spool because the PostgreSQL server is down.
#include "LedgerFixtures.h"
#include "PostgresCluster.h"
#include "ledger/LedgerWriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
constexpr int kBoards = 200;
constexpr int kDownBoards = 10;

struct WriteTimes {
    double meanMs = 0;
    double medianMs = 0;
    double maxMs = 0;
    bool ok = false;
};

// Writes `count` new records, each timed alone; ok when each went where it should.
WriteTimes timeWrites(LedgerWriter& writer, int count, LedgerWriteResult::Destination expected) {
    std::vector<double> ms;
    WriteTimes figures{0, 0, 0, true};
    for (int i = 0; i < count; ++i) {
        BoardRecord record = LedgerFixtures::fullRecord();
        record.attemptKey = BoardRecord::newAttemptKey();
        QElapsedTimer clock;
        clock.start();
        figures.ok = figures.ok && writer.write(record).destination == expected;
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    for (double one : ms)
        figures.meanMs += one / double(ms.size());
    figures.medianMs = ms.at(ms.size() / 2);
    figures.maxMs = ms.back();
    return figures;
}

void print(const char* what, int count, const WriteTimes& figures) {
    std::printf("%-34s %4d boards: mean %7.2f ms, median %7.2f ms, max %7.2f ms%s\n", what, count,
                figures.meanMs, figures.medianMs, figures.maxMs, figures.ok ? "" : " (FAILED)");
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString spool = dir.filePath(QStringLiteral("spool.sqlite"));
    using Destination = LedgerWriteResult::Destination;

    LedgerWriter sqlite(LedgerUrl::sqlite(dir.filePath(QStringLiteral("ledger.sqlite"))), spool);
    const WriteTimes onSqlite = timeWrites(sqlite, kBoards, Destination::Ledger);
    print("SQLite ledger", kBoards, onSqlite);

    PostgresCluster postgres(PostgresCluster::Durability::Durable);
    if (!postgres.error().isEmpty() || !postgres.createDatabase(QStringLiteral("bench"))) {
        std::printf("PostgreSQL not measured: %s\n", qPrintable(postgres.error()));
        return onSqlite.ok ? 0 : 1;
    }
    LedgerWriter server(LedgerUrl::parse(postgres.url(QStringLiteral("bench"))), spool);
    const WriteTimes onPostgres = timeWrites(server, kBoards, Destination::Ledger);
    print("PostgreSQL ledger", kBoards, onPostgres);
    postgres.stop();
    const WriteTimes whileDown = timeWrites(server, kDownBoards, Destination::Spool);
    print("PostgreSQL down, to the spool", kDownBoards, whileDown);
    return onSqlite.ok && onPostgres.ok && whileDown.ok ? 0 : 1;
}
