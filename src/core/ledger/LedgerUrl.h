#pragma once

#include "values/Failure.h"

#include <QString>
#include <optional>

// Why a text is not a ledger's URL. `text` is the scheme, or the port as written; a null port
// text is not to be shown (in a URL with a password it may be a piece of it).
struct LedgerUrlProblem {
    enum class Kind {
        Empty,
        SqliteWithoutPath,
        UnsupportedScheme,
        Options,
        NoDatabase,
        SlashInDatabase,
        UnclosedBracket,
        TextAfterHost,
        NoHost,
        BadPort,
        BadEscapeInUser,
        BadEscapeInPassword,
        BadEscapeInHost,
        BadEscapeInDatabase,
    };

    Kind kind;
    QString text;

    // As the command line prints it.
    QString english() const;
};

// Thrown by LedgerUrl::parse; its text is the problem's English.
class LedgerUrlRefusal : public Failure {
public:
    explicit LedgerUrlRefusal(const LedgerUrlProblem& problem)
        : Failure(problem.english())
        , m_problem(problem) {}

    const LedgerUrlProblem& problem() const { return m_problem; }

private:
    LedgerUrlProblem m_problem;
};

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

    // Throws LedgerUrlRefusal naming what is wrong; the text never holds a password.
    static LedgerUrl parse(const QString& text);
    static LedgerUrl sqlite(const QString& path);

    // The URL for messages: without its password.
    QString displayText() const;
    // Any text given as a ledger, as it may be shown or saved: a URL without its password, and
    // one that does not parse with everything between "//" and its last '@' hidden.
    static QString shownText(const QString& text);
};
