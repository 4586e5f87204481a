#pragma once

#include <QString>
#include <optional>

// Where the production records live: an SQLite file or a PostgreSQL database.
// Forms: "sqlite:PATH", a bare PATH (SQLite), "postgresql://[user[:password]@]host[:port]/dbname"
// (percent-encoded parts decoded). Without a password in the URL, PostgreSQL's client library
// looks in PGPASSWORD and ~/.pgpass itself.
struct LedgerUrl {
    enum class Kind { Sqlite, Postgres };

    Kind kind = Kind::Sqlite;
    QString path; // SQLite
    QString user;
    QString password;
    QString host;
    std::optional<int> port;
    QString database;

    // Throws Failure naming what is wrong; the text never holds a password.
    static LedgerUrl parse(const QString& text);
    static LedgerUrl sqlite(const QString& path);

    // The URL for messages: without its password.
    QString displayText() const;
    // Any text given as a ledger, as it may be shown or saved: a URL without its password, and
    // one that does not parse with everything between "//" and its last '@' hidden.
    static QString shownText(const QString& text);
};
