#include "figures/BoardMarks.h"

#include "figures/BoardKey.h"

namespace {
const char* const kDecisive = "outcome NOT IN ('skipped', 'interrupted')";

// The attempts of the boards `condition` selects, each board's numbered by start, with its
// latest attempt's outcome.
QString numbered(const QString& condition) {
    const QString board = QStringLiteral("PARTITION BY board ORDER BY started_at, id");
    return QStringLiteral("SELECT id, ROW_NUMBER() OVER (%1) AS nth, CASE WHEN LAST_VALUE(outcome) "
                          "OVER (%1 ROWS BETWEEN UNBOUNDED PRECEDING AND UNBOUNDED FOLLOWING) = "
                          "'success' THEN 1 ELSE 0 END AS passed FROM boards WHERE %2 AND %3")
        .arg(board, condition, QLatin1String(kDecisive));
}

QString markFrom(const QString& condition) {
    return QStringLiteral("UPDATE boards SET first_try = CASE WHEN numbered.nth = 1 THEN 1 ELSE 0 "
                          "END, board_passed = CASE WHEN numbered.nth = 1 THEN numbered.passed "
                          "END FROM (%1) AS numbered WHERE boards.id = numbered.id")
        .arg(numbered(condition));
}

// An attempt without a board is a board's first of its own.
QString markAlone(const QString& condition) {
    return QStringLiteral("UPDATE boards SET first_try = 1, board_passed = CASE WHEN outcome = "
                          "'success' THEN 1 ELSE 0 END WHERE board IS NULL AND %1 AND %2")
        .arg(QLatin1String(kDecisive), condition);
}

// The attempts that never learned their board and did not pass: a chip put back on its port.
QString waiting(const QString& table) {
    return QStringLiteral("%1.mac IS NULL AND %1.outcome NOT IN ('success', 'skipped', "
                          "'interrupted')")
        .arg(table);
}

// The key of the next board that answered on the attempt's port after it.
QString nextAnswered(const QString& table) {
    return QStringLiteral("(SELECT answered.%1 FROM boards AS answered WHERE answered.station = "
                          "%2.station AND answered.port = %2.port AND answered.%1 IS NOT NULL AND "
                          "answered.%3 AND answered.started_at > %2.started_at ORDER BY "
                          "answered.started_at, answered.id LIMIT 1)")
        .arg(BoardKey::sourceColumn(), table, QLatin1String(kDecisive));
}

void lockBoard(const QSqlDatabase& db, SqlDialect dialect, const QVariant& board) {
    // Two stations writing the same board at once would each see only their own attempt.
    if (dialect == SqlDialect::Postgres)
        runSql(db, QStringLiteral("SELECT pg_advisory_xact_lock(hashtext(?))"), {board});
}

// The attempts that waited on the written attempt's port since the board before it answered
// there are its board's.
void joinWaiting(const QSqlDatabase& db, const QString& attemptKey) {
    runSql(db,
           QStringLiteral("UPDATE boards SET board = written.board FROM boards AS written WHERE "
                          "written.attempt_key = ? AND written.%1 AND %2 AND boards.board IS NULL "
                          "AND boards.station = written.station AND boards.port = written.port "
                          "AND boards.started_at < written.started_at AND NOT EXISTS (SELECT 1 "
                          "FROM boards AS between_them WHERE between_them.station = "
                          "written.station AND between_them.port = written.port AND "
                          "between_them.%3 IS NOT NULL AND between_them.%1 AND "
                          "between_them.started_at > boards.started_at AND "
                          "between_them.started_at < written.started_at)")
               .arg(QLatin1String(kDecisive), waiting(QStringLiteral("boards")),
                    BoardKey::sourceColumn()),
           {attemptKey});
}

QVariant boardOf(const QSqlDatabase& db, const QString& attemptKey) {
    QSqlQuery found =
        runSql(db, QStringLiteral("SELECT board FROM boards WHERE attempt_key = ?"), {attemptKey});
    return found.next() ? found.value(0) : QVariant();
}
} // namespace

QStringList BoardMarks::columnDefinitions() {
    return {QStringLiteral("board TEXT"), QStringLiteral("first_try INTEGER"),
            QStringLiteral("board_passed INTEGER")};
}

QStringList BoardMarks::columns() {
    return {QStringLiteral("board"), QStringLiteral("first_try"), QStringLiteral("board_passed")};
}

QString BoardMarks::decisive() {
    return QLatin1String(kDecisive);
}

void BoardMarks::markWritten(const QSqlDatabase& db, SqlDialect dialect,
                             const QString& attemptKey) {
    // Its own key, or the next board's on its port when it never learned one.
    runSql(db,
           QStringLiteral("UPDATE boards SET board = CASE WHEN %1 IS NOT NULL THEN %1 WHEN %2 THEN "
                          "%3 END WHERE attempt_key = ?")
               .arg(BoardKey::sourceColumn(), waiting(QStringLiteral("boards")),
                    nextAnswered(QStringLiteral("boards"))),
           {attemptKey});
    const QVariant board = boardOf(db, attemptKey);
    if (board.isNull()) {
        runSql(db, markAlone(QStringLiteral("attempt_key = ?")), {attemptKey});
        return;
    }
    lockBoard(db, dialect, board);
    joinWaiting(db, attemptKey);
    runSql(db, markFrom(QStringLiteral("board = ?")), {board});
}

void BoardMarks::renumber(const QSqlDatabase& db, SqlDialect dialect, const QVariant& board) {
    if (board.isNull())
        return;
    lockBoard(db, dialect, board);
    runSql(db, markFrom(QStringLiteral("board = ?")), {board});
}

void BoardMarks::markAll(const QSqlDatabase& db) {
    runSql(db, QStringLiteral("UPDATE boards SET board = %1").arg(BoardKey::sourceColumn()));
    runSql(db, QStringLiteral("UPDATE boards SET board = %1 WHERE %2")
                   .arg(nextAnswered(QStringLiteral("boards")), waiting(QStringLiteral("boards"))));
    runSql(db, markFrom(QStringLiteral("board IS NOT NULL")));
    runSql(db, markAlone(QStringLiteral("1 = 1")));
}
