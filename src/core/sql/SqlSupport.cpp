/*
 * Runs SQL through Qt and turns a failed statement into a Failure with readable text. Bound
 * strings pass through storableText() first. SqlTransaction begins and commits through runSql(),
 * so both can throw, while its rollback goes round it.
 */
#include "sql/SqlSupport.h"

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

QString storableText(const QString& text) {
    QString stored;
    stored.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool pair =
            c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        if (pair) {
            stored += c;
            // Takes the low half along, so that the next turn does not see it as a lone surrogate.
            stored += text.at(++i);
        } else if (c.isSurrogate()) {
            stored += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        } else if (c.category() == QChar::Other_Control && c != '\t' && c != '\n') {
            // A NUL becomes "\x00" and a carriage return "\x0d"; the range U+0080 to U+009F is in
            // this category too.
            stored += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        } else {
            stored += c;
        }
    }
    return stored;
}

QSqlQuery runSql(const QSqlDatabase& db, const QString& sql, const QVariantList& values) {
    QSqlQuery query(db);
    // Has to be set before the statement runs; callers can then step through the rows just once,
    // forwards.
    query.setForwardOnly(true);
    // Statements without values run unprepared: PostgreSQL prepares no DDL.
    bool ran = false;
    if (values.isEmpty()) {
        ran = query.exec(sql);
    } else if (query.prepare(sql)) {
        for (const QVariant& value : values)
            query.addBindValue(value.typeId() == QMetaType::QString && !value.isNull()
                                   ? QVariant(storableText(value.toString()))
                                   : value);
        ran = query.exec();
    }
    if (!ran)
        throw Failure(sqlErrorText(query.lastError()));
    return query;
}

SqlTransaction::SqlTransaction(const QSqlDatabase& db, SqlDialect dialect)
    : m_db(db) {
    // When this throws, the object was never built, so its destructor sends no ROLLBACK.
    runSql(m_db, dialect == SqlDialect::Sqlite ? QStringLiteral("BEGIN IMMEDIATE")
                                               : QStringLiteral("BEGIN"));
}

SqlTransaction::~SqlTransaction() {
    if (!m_open)
        return;
    // exec() reports failure by its return value; runSql() would throw out of a destructor.
    QSqlQuery rollback(m_db);
    rollback.exec(QStringLiteral("ROLLBACK"));
}

void SqlTransaction::commit() {
    runSql(m_db, QStringLiteral("COMMIT"));
    // Reached once COMMIT has succeeded: if it throws, m_open stays true and the destructor rolls
    // back.
    m_open = false;
}
