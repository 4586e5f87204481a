#include "ledger/LedgerUrl.h"

#include "values/Failure.h"

#include <QRegularExpression>
#include <QUrl>

namespace {
const QString kPostgresScheme = QStringLiteral("postgresql://");
const QString kSqliteScheme = QStringLiteral("sqlite:");
const QString kForms = QStringLiteral(
    "use sqlite:PATH, a file path, or postgresql://[user[:password]@]host[:port]/dbname");

using Problem = LedgerUrlProblem::Kind;

[[noreturn]] void refuse(Problem kind, const QString& text = {}) {
    throw LedgerUrlRefusal({kind, text});
}

// What is wrong with a postgresql:// URL, as the command line words it.
QString postgresWhat(Problem kind, const QString& text) {
    switch (kind) {
    case Problem::Options:
        return QStringLiteral("options after '?' are not supported");
    case Problem::NoDatabase:
        return QStringLiteral("no database name");
    case Problem::SlashInDatabase:
        return QStringLiteral("'/' in the database name");
    case Problem::UnclosedBracket:
        return QStringLiteral("unclosed '[' in the host");
    case Problem::TextAfterHost:
        return QStringLiteral("unexpected text after the host");
    case Problem::NoHost:
        return QStringLiteral("no host");
    case Problem::BadPort:
        // The space sits in the argument, so both forms read well: "port '70000' is not a number"
        // with a text, "port is not a number" without one.
        return QStringLiteral("port %1is not a number from 1 to 65535")
            .arg(text.isNull() ? QString() : '\'' + text + QStringLiteral("' "));
    case Problem::BadEscapeInUser:
        return QStringLiteral("bad percent escape in the user");
    case Problem::BadEscapeInPassword:
        return QStringLiteral("bad percent escape in the password");
    case Problem::BadEscapeInHost:
        return QStringLiteral("bad percent escape in the host");
    case Problem::BadEscapeInDatabase:
        return QStringLiteral("bad percent escape in the database name");
    // english() words these three itself before it calls here. They are listed instead of a
    // default so that a compiler can warn about a kind left out.
    case Problem::Empty:
    case Problem::SqliteWithoutPath:
    case Problem::UnsupportedScheme:
        break;
    }
    return {};
}

// Percent-decodes one part; a '%' not followed by two hex digits is refused as `badEscape`.
QString decoded(const QString& part, Problem badEscape) {
    static const QRegularExpression escape(QStringLiteral("%(?![0-9A-Fa-f]{2})"));
    // Checked before decoding, since the decoder reports no error: "p%40w" becomes "p@w", while
    // "50%" and "%zz" are refused.
    if (part.contains(escape))
        refuse(badEscape);
    return QUrl::fromPercentEncoding(part.toUtf8());
}

// With an '@' in the URL the text is not quoted: it may be a piece of a password that holds
// a '/', which ends the authority early.
int portNumber(const QString& text, bool quotable) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    // At most five digits keep the number well inside an int. Empty or other text becomes 0 and
    // fails the range check with the rest: "0" and "70000" are refused, "5432" passes.
    const int port = digits.match(text).hasMatch() ? text.toInt() : 0;
    if (port < 1 || port > 65535)
        refuse(Problem::BadPort, quotable ? text : QString());
    return port;
}

// "host", "host:port", "[v6]" or "[v6]:port".
void readHostPort(const QString& text, LedgerUrl& url, bool quotable) {
    QString host = text;
    QString rest; // ":port" or nothing
    // Brackets keep the colons of an IPv6 address apart from the one before the port: "[::1]:5432"
    // gives host "::1" and rest ":5432". Without brackets the last colon splits.
    if (text.startsWith('[')) {
        const qsizetype close = text.indexOf(']');
        if (close < 0)
            refuse(Problem::UnclosedBracket);
        host = text.mid(1, close - 1);
        rest = text.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(':'))
            refuse(Problem::TextAfterHost);
    } else if (const qsizetype colon = text.lastIndexOf(':'); colon >= 0) {
        host = text.left(colon);
        rest = text.mid(colon);
    }
    // A colon with nothing after it is still a rest, so "db:" is refused as a bad port. With no
    // colon the port stays unset and no default is filled in.
    if (!rest.isEmpty())
        url.port = portNumber(rest.mid(1), quotable);
    url.host = decoded(host, Problem::BadEscapeInHost);
    if (url.host.isEmpty())
        refuse(Problem::NoHost);
}

// Takes the text after the scheme. For "user:p%2Fw@db:5433/boards" the first '/' ends the
// authority, the '@' splits off "user:p%2Fw", and the result is user "user", password "p/w", host
// "db", port 5433 and database "boards". A raw '?' is refused wherever it stands, so one in a
// password must be written %3F.
LedgerUrl parsePostgres(const QString& rest) {
    if (rest.contains('?'))
        refuse(Problem::Options);
    const qsizetype slash = rest.indexOf('/');
    if (slash < 0)
        refuse(Problem::NoDatabase);
    LedgerUrl url;
    url.kind = LedgerUrl::Kind::Postgres;
    const QString authority = rest.left(slash);
    // The last '@' ends the user part, so a raw '@' in the password is kept. The first ':' within
    // it ends the user name, so the password may hold colons.
    const qsizetype at = authority.lastIndexOf('@');
    if (at >= 0) {
        const QString userInfo = authority.left(at);
        const qsizetype colon = userInfo.indexOf(':');
        // Without a colon the index is -1, and left(-1) gives the whole text: all of it is the
        // user.
        url.user = decoded(userInfo.left(colon), Problem::BadEscapeInUser);
        if (colon >= 0)
            url.password = decoded(userInfo.mid(colon + 1), Problem::BadEscapeInPassword);
    }
    // The whole rest is searched for '@', not just the authority: in "u:pa/ss@db/x" the authority
    // ends at "u:pa", and "pa" would be quoted as a bad port though it belongs to the password.
    readHostPort(authority.mid(at + 1), url, !rest.contains('@'));
    const QString database = rest.mid(slash + 1);
    // Tested before decoding, so a '/' in the name can be given as %2F.
    if (database.isEmpty() || database.contains('/'))
        refuse(database.isEmpty() ? Problem::NoDatabase : Problem::SlashInDatabase);
    url.database = decoded(database, Problem::BadEscapeInDatabase);
    return url;
}
} // namespace

QString LedgerUrlProblem::english() const {
    if (kind == Kind::Empty)
        return QStringLiteral("empty ledger URL: %1").arg(kForms);
    if (kind == Kind::SqliteWithoutPath)
        return QStringLiteral("invalid ledger URL: sqlite: needs a file path, as in "
                              "sqlite:records.sqlite");
    if (kind == Kind::UnsupportedScheme)
        return QStringLiteral("unsupported ledger URL scheme '%1:'; %2").arg(text, kForms);
    return QStringLiteral("invalid ledger URL: %1 (postgresql://[user[:password]@]host"
                          "[:port]/dbname)")
        .arg(postgresWhat(kind, text));
}

LedgerUrl LedgerUrl::parse(const QString& text) {
    // Trimming serves this test alone; a path keeps its leading and trailing spaces.
    if (text.trimmed().isEmpty())
        refuse(Problem::Empty);
    if (text.startsWith(kPostgresScheme))
        return parsePostgres(text.mid(kPostgresScheme.size()));
    if (text.startsWith(kSqliteScheme)) {
        if (text.size() == kSqliteScheme.size())
            refuse(Problem::SqliteWithoutPath);
        return sqlite(text.mid(kSqliteScheme.size()));
    }
    // Two letters or more before ':' make a scheme; "C:" stays a drive letter.
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]+):"));
    // This comes after the two known prefixes, which would match as well. Those are
    // case-sensitive, so "SQLITE:x" ends here. A file name like "data:1" needs the sqlite: prefix
    // to be taken as a path.
    if (const auto match = scheme.match(text); match.hasMatch())
        refuse(Problem::UnsupportedScheme, match.captured(1));
    return sqlite(text);
}

// Sets the path alone and relies on the kind a new LedgerUrl starts with. Whether the file exists
// is not looked at.
LedgerUrl LedgerUrl::sqlite(const QString& path) {
    LedgerUrl url;
    url.path = path;
    return url;
}

QString LedgerUrl::shownText(const QString& text) {
    try {
        const LedgerUrl url = parse(text);
        // A text without a password is shown just as it was typed; one with a password is put
        // together anew from its parts.
        return url.password.isEmpty() ? text : url.displayText();
    } catch (const Failure&) {
        // Where the authority ends is unsure in a URL that does not parse: the last '@' hides
        // the most.
        const qsizetype start = text.indexOf(QLatin1String("//"));
        const qsizetype at = text.lastIndexOf('@');
        if (start < 0 || at < start + 2)
            return text;
        return text.left(start + 2) + QStringLiteral("***") + text.mid(at);
    }
}

// The parts appear decoded, so the result is meant for reading and need not parse back to the same
// ledger. A host with a colon gets back the brackets that parsing removed.
QString LedgerUrl::displayText() const {
    if (kind == Kind::Sqlite)
        return kSqliteScheme + path;
    const QString userPart = user.isEmpty() ? QString() : user + '@';
    const QString hostPart = host.contains(':') ? '[' + host + ']' : host;
    const QString portPart = port ? ':' + QString::number(*port) : QString();
    return kPostgresScheme + userPart + hostPart + portPart + '/' + database;
}
