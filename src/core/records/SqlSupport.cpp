/*
 * Runs SQL through Qt and turns its error results into Failure, and wraps a transaction in an
 * object that rolls back unless it was committed.
 */
#include "records/SqlSupport.h"

#include "values/Failure.h"

#include <QRegularExpression>
#include <QSqlError>

QString sqlErrorText(const QSqlError& error) {
    // The database's own words, on one line; the driver's ("Unable to connect") add nothing.
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.driverText().trimmed();
    static const QRegularExpression lineBreak(QStringLiteral("\\s*\\n\\s*"));
    text.replace(lineBreak, QStringLiteral("; "));
    return text.isEmpty() ? QStringLiteral("unknown database error") : text;
}

// The returned query stands before its first row, so the caller has to call next() before reading.
// Values are bound in the order of their placeholders.
QSqlQuery runSql(const QSqlDatabase& db, const QString& sql, const QVariantList& values) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // Statements without values run unprepared: PostgreSQL prepares no DDL.
    bool ran = false;
    if (values.isEmpty()) {
        ran = query.exec(sql);
    } else if (query.prepare(sql)) {
        for (const QVariant& value : values)
            query.addBindValue(value);
        ran = query.exec();
    }
    if (!ran)
        throw Failure(sqlErrorText(query.lastError()));
    return query;
}

SqlTransaction::SqlTransaction(const QSqlDatabase& db, SqlDialect dialect)
    : m_db(db) {
    // IMMEDIATE takes SQLite's write lock at once, so no other writer can get between a read and
    // the write based on it.
    runSql(m_db, dialect == SqlDialect::Sqlite ? QStringLiteral("BEGIN IMMEDIATE")
                                               : QStringLiteral("BEGIN"));
}

SqlTransaction::~SqlTransaction() {
    if (!m_open)
        return;
    // Run directly rather than through runSql(), which could throw out of a destructor.
    QSqlQuery rollback(m_db);
    rollback.exec(QStringLiteral("ROLLBACK"));
}

void SqlTransaction::commit() {
    runSql(m_db, QStringLiteral("COMMIT"));
    // Cleared only after COMMIT succeeded; if that throws, the destructor still rolls back.
    m_open = false;
}
