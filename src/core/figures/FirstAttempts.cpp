#include "figures/FirstAttempts.h"

namespace {
// A board's attempts numbered by start, the same order the statistics count in.
QString numbered(const QString& condition) {
    return QStringLiteral("SELECT id, ROW_NUMBER() OVER (PARTITION BY mac ORDER BY started_at, "
                          "id) AS nth FROM boards WHERE %1 AND mac IS NOT NULL AND outcome <> "
                          "'skipped'")
        .arg(condition);
}

QString markFrom(const QString& condition) {
    return QStringLiteral("UPDATE boards SET first_try = CASE WHEN numbered.nth = 1 THEN 1 ELSE 0 "
                          "END FROM (%1) AS numbered WHERE boards.id = numbered.id")
        .arg(numbered(condition));
}
} // namespace

QString FirstAttempts::column() {
    return QStringLiteral("first_try");
}

void FirstAttempts::renumber(const QSqlDatabase& db, SqlDialect dialect, const QVariant& mac) {
    if (mac.isNull())
        return;
    // Two stations writing the same board at once would each see only their own attempt.
    if (dialect == SqlDialect::Postgres)
        runSql(db, QStringLiteral("SELECT pg_advisory_xact_lock(hashtext(?))"), {mac});
    runSql(db, markFrom(QStringLiteral("mac = ?")), {mac});
}

void FirstAttempts::renumberAll(const QSqlDatabase& db) {
    runSql(db, markFrom(QStringLiteral("1 = 1")));
}
