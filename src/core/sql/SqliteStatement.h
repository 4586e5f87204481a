#pragma once

#include "sql/SqlRow.h"
#include "values/Failure.h"

#include <QVariantList>
#include <memory>
#include <optional>

class QSqlDatabase;
class QString;

// One statement run on the connection a Qt SQLite driver opened, through SQLite's own library:
// its locks, busy handler and interruption stay the connection's, and its rows are read as SQLite
// holds them, not made into a QVariant per column. Throws Failure with SQLite's reason.
class SqliteStatement : public SqlRow {
public:
    // Prepared with `values` bound in order to its '?' (texts made storable); null when the
    // connection is not SQLite's or its library cannot be reached.
    static std::unique_ptr<SqliteStatement> prepare(const QSqlDatabase& db, const QString& sql,
                                                    const QVariantList& values);
    ~SqliteStatement() override;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // To the next row; false after the last one.
    bool next();

    bool isNull(int column) const override;
    QByteArrayView text(int column) const override;
    qint64 integer(int column) const override;

private:
    // The library's functions this reads with; the handles are opaque here.
    struct Api {
        int (*prepare)(void*, const char*, int, void**, const char**);
        int (*bindNull)(void*, int);
        int (*bindInt64)(void*, int, qint64);
        int (*bindDouble)(void*, int, double);
        int (*bindText)(void*, int, const char*, int, void (*)(void*));
        int (*step)(void*);
        int (*columnType)(void*, int);
        const unsigned char* (*columnText)(void*, int);
        int (*columnBytes)(void*, int);
        qint64 (*columnInt64)(void*, int);
        int (*finalize)(void*);
        const char* (*errorMessage)(void*);
    };
    static std::optional<Api> reach();

    SqliteStatement(const Api& api, void* connection);
    void bind(const QVariantList& values);
    // Throws the connection's last error unless `result` is SQLite's success.
    void check(int result) const;
    Failure failure() const;

    Api m_api;
    void* m_connection;
    void* m_statement = nullptr;
};
