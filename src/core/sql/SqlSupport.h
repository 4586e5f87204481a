#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariantList>

// The two databases the ledger speaks to differ in a few words of SQL.
enum class SqlDialect { Sqlite, Postgres };

class QSqlError;

// What went wrong, for a message: one line, the database's words first.
QString sqlErrorText(const QSqlError& error);

// Text as both databases take it: control characters but tab and line feed (a NUL from the chip
// among them) become "\xNN", a lone UTF-16 surrogate "\uNNNN"; the rest is kept.
QString storableText(const QString& text);

// Runs one statement, values bound in order to its '?' (texts made storable); throws Failure
// with the database's reason.
QSqlQuery runSql(const QSqlDatabase& db, const QString& sql, const QVariantList& values = {});

// One transaction, rolled back unless committed. SQLite takes its write lock at the start, so
// two writers wait for each other instead of failing at commit.
class SqlTransaction {
public:
    SqlTransaction(const QSqlDatabase& db, SqlDialect dialect);
    ~SqlTransaction();
    SqlTransaction(const SqlTransaction&) = delete;
    SqlTransaction& operator=(const SqlTransaction&) = delete;

    void commit();

private:
    QSqlDatabase m_db;
    bool m_open = true;
};
