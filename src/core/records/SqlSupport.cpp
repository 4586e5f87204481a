#include "SqlSupport.h"

#include "Failure.h"

#include <QSqlError>

namespace {
QString reason(const QSqlError& error) {
    const QString text = error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("unknown database error") : text;
}
} // namespace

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
        throw Failure(reason(query.lastError()));
    return query;
}

SqlTransaction::SqlTransaction(const QSqlDatabase& db, SqlDialect dialect)
    : m_db(db) {
    runSql(m_db, dialect == SqlDialect::Sqlite ? QStringLiteral("BEGIN IMMEDIATE")
                                               : QStringLiteral("BEGIN"));
}

SqlTransaction::~SqlTransaction() {
    if (!m_open)
        return;
    QSqlQuery rollback(m_db);
    rollback.exec(QStringLiteral("ROLLBACK"));
}

void SqlTransaction::commit() {
    runSql(m_db, QStringLiteral("COMMIT"));
    m_open = false;
}
