/*
 * Reads the text that names a ledger into its parts and writes it back without the password.
 * parse() picks the form by its prefix; a PostgreSQL URL is cut at its separators first and
 * percent-decoded part by part afterwards, so an encoded '@', ':' or '/' never acts as a
 * separator. Error messages must not give away a password, which is why several of them leave out
 * the text they complain about.
 */
#include "records/LedgerUrl.h"

#include "values/Failure.h"

#include <QRegularExpression>
#include <QUrl>

namespace {
const QString kPostgresScheme = QStringLiteral("postgresql://");
const QString kSqliteScheme = QStringLiteral("sqlite:");
const QString kForms = QStringLiteral(
    "use sqlite:PATH, a file path, or postgresql://[user[:password]@]host[:port]/dbname");

Failure badPostgresUrl(const QString& what) {
    return Failure(QStringLiteral("invalid ledger URL: %1 (postgresql://[user[:password]@]host"
                                  "[:port]/dbname)")
                       .arg(what));
}

// Percent-decodes one part; a '%' not followed by two hex digits is refused.
QString decoded(const QString& part, const char* name) {
    static const QRegularExpression badEscape(QStringLiteral("%(?![0-9A-Fa-f]{2})"));
    // Checked here because Qt's decoding reports no error. The message names the part but not its
    // content, which may be the password.
    if (part.contains(badEscape))
        throw badPostgresUrl(QStringLiteral("bad percent escape in the %1").arg(name));
    return QUrl::fromPercentEncoding(part.toUtf8());
}

// With an '@' in the URL the text is not quoted: it may be a piece of a password that holds
// a '/', which ends the authority early.
int portNumber(const QString& text, bool quotable) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    // At most five digits keeps toInt() well within range, and anything else becomes 0, which the
    // range check refuses. An empty text, as from "db:", ends there too.
    const int port = digits.match(text).hasMatch() ? text.toInt() : 0;
    // The quoted text brings its own trailing space, so the sentence reads right with or without
    // it.
    if (port < 1 || port > 65535)
        throw badPostgresUrl(QStringLiteral("port %1is not a number from 1 to 65535")
                                 .arg(quotable ? '\'' + text + QStringLiteral("' ") : QString()));
    return port;
}

// "host", "host:port", "[v6]" or "[v6]:port".
void readHostPort(const QString& text, LedgerUrl& url, bool quotable) {
    QString host = text;
    QString rest; // ":port" or nothing
    // Brackets are looked for first, since a v6 address holds colons of its own: "[::1]:5432"
    // gives host "::1" and rest ":5432".
    if (text.startsWith('[')) {
        const qsizetype close = text.indexOf(']');
        if (close < 0)
            throw badPostgresUrl(QStringLiteral("unclosed '[' in the host"));
        host = text.mid(1, close - 1);
        rest = text.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(':'))
            throw badPostgresUrl(QStringLiteral("unexpected text after the host"));
    } else if (const qsizetype colon = text.lastIndexOf(':'); colon >= 0) {
        host = text.left(colon);
        rest = text.mid(colon);
    }
    if (!rest.isEmpty())
        url.port = portNumber(rest.mid(1), quotable);
    url.host = decoded(host, "host");
    if (url.host.isEmpty())
        throw badPostgresUrl(QStringLiteral("no host"));
}

LedgerUrl parsePostgres(const QString& rest) {
    if (rest.contains('?'))
        throw badPostgresUrl(QStringLiteral("options after '?' are not supported"));
    const qsizetype slash = rest.indexOf('/');
    if (slash < 0)
        throw badPostgresUrl(QStringLiteral("no database name"));
    LedgerUrl url;
    url.kind = LedgerUrl::Kind::Postgres;
    const QString authority = rest.left(slash);
    // The last '@' separates user from host, so a bare '@' inside the password is kept with the
    // password.
    const qsizetype at = authority.lastIndexOf('@');
    if (at >= 0) {
        const QString userInfo = authority.left(at);
        const qsizetype colon = userInfo.indexOf(':');
        // Without a colon the position is -1, for which left() returns the whole text: all of it
        // is the user.
        url.user = decoded(userInfo.left(colon), "user");
        if (colon >= 0)
            url.password = decoded(userInfo.mid(colon + 1), "password");
    }
    // Without an '@' the position is -1, so mid(0) takes the whole authority as host and port.
    readHostPort(authority.mid(at + 1), url, !rest.contains('@'));
    const QString database = rest.mid(slash + 1);
    if (database.isEmpty() || database.contains('/'))
        throw badPostgresUrl(database.isEmpty() ? QStringLiteral("no database name")
                                                : QStringLiteral("'/' in the database name"));
    url.database = decoded(database, "database name");
    return url;
}
} // namespace

// The order of the tests matters: the two known schemes come before the general scheme pattern,
// which would refuse them. Trimming serves the test for emptiness alone; a path keeps its spaces.
LedgerUrl LedgerUrl::parse(const QString& text) {
    if (text.trimmed().isEmpty())
        throw Failure(QStringLiteral("empty ledger URL: %1").arg(kForms));
    if (text.startsWith(kPostgresScheme))
        return parsePostgres(text.mid(kPostgresScheme.size()));
    if (text.startsWith(kSqliteScheme)) {
        if (text.size() == kSqliteScheme.size())
            throw Failure(QStringLiteral("invalid ledger URL: sqlite: needs a file path, as in "
                                         "sqlite:records.sqlite"));
        return sqlite(text.mid(kSqliteScheme.size()));
    }
    // Two letters or more before ':' make a scheme; "C:" stays a drive letter.
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]+):"));
    // Quotes the scheme alone, not the text, which might carry a password.
    if (const auto match = scheme.match(text); match.hasMatch())
        throw Failure(QStringLiteral("unsupported ledger URL scheme '%1:'; %2")
                          .arg(match.captured(1), kForms));
    return sqlite(text);
}

LedgerUrl LedgerUrl::sqlite(const QString& path) {
    LedgerUrl url;
    url.path = path;
    return url;
}

QString LedgerUrl::shownText(const QString& text) {
    // parse() serves as the test: a URL that parses without a password is returned as it was
    // typed.
    try {
        const LedgerUrl url = parse(text);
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

// A host holding a colon gets its brackets back, to keep it apart from the port. The parts are
// shown decoded, so the result is meant for reading rather than for parsing again.
QString LedgerUrl::displayText() const {
    if (kind == Kind::Sqlite)
        return kSqliteScheme + path;
    const QString userPart = user.isEmpty() ? QString() : user + '@';
    const QString hostPart = host.contains(':') ? '[' + host + ']' : host;
    const QString portPart = port ? ':' + QString::number(*port) : QString();
    return kPostgresScheme + userPart + hostPart + portPart + '/' + database;
}
