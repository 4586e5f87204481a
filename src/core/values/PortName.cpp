/*
 * Splits the text that names a port into its parts and builds the form to show from them. Text
 * without "://" is taken as a local device, unchecked; the rest must be a known scheme, an
 * optional user part, a host and a TCP port. Each fault goes through one throwing helper, which
 * cuts the password from the URL it quotes. Showing a name parses it first and falls back to the
 * same cut when parsing fails.
 */
#include "values/PortName.h"

#include "values/Failure.h"
#include "values/PrintableName.h"

#include <QRegularExpression>

#include <arpa/inet.h>

namespace {
const QString kSeparator = QStringLiteral("://");

// The one rule that keeps a password out of sight, whatever else is wrong with the URL: the
// user part runs from "://" to the last '@', and its password from the first ':' in it.
QString withoutPassword(const QString& text) {
    const qsizetype separator = text.indexOf(kSeparator);
    if (separator < 0)
        return text;
    const qsizetype userStart = separator + kSeparator.size();
    const qsizetype at = text.lastIndexOf('@');
    const qsizetype colon = text.indexOf(':', userStart);
    // A first colon beyond the '@' belongs to the host's port, so there is no password to cut.
    if (at < userStart || colon < 0 || colon > at)
        return text;
    return text.left(colon) + text.mid(at);
}

[[noreturn]] void refuse(const QString& url, const QString& reason) {
    throw Failure(
        QStringLiteral("bad port URL '%1': %2").arg(printableName(withoutPassword(url)), reason));
}

QString schemeText(PortName::Kind kind) {
    return kind == PortName::Kind::Rfc2217 ? QStringLiteral("rfc2217") : QStringLiteral("socket");
}

// Schemes are compared exactly, so "RFC2217" in capitals is refused.
PortName::Kind remoteKind(const QString& url, const QString& scheme) {
    if (scheme == QLatin1String("rfc2217"))
        return PortName::Kind::Rfc2217;
    if (scheme == QLatin1String("socket"))
        return PortName::Kind::RawSocket;
    refuse(url, QStringLiteral("unknown scheme '%1' (use rfc2217:// or socket://)")
                    .arg(printableName(scheme)));
}

quint16 tcpPortOf(const QString& url, const QString& digits) {
    static const QRegularExpression number(QStringLiteral("^[0-9]{1,5}$"));
    if (digits.isEmpty())
        refuse(url, QStringLiteral("no port after the host (HOST:PORT)"));
    if (!number.match(digits).hasMatch())
        refuse(url, QStringLiteral("the port '%1' is not a number").arg(printableName(digits)));
    // At most five digits get here, so the conversion cannot overflow; 99999 is left for the range
    // check to refuse.
    const int port = digits.toInt();
    if (port < 1 || port > 65535)
        refuse(url, QStringLiteral("the port %1 is not between 1 and 65535").arg(port));
    return quint16(port);
}

// A dotted IPv4 address has this form too. The ends must be a letter or a digit, and a single
// character is enough.
bool isHostName(const QString& host) {
    static const QRegularExpression name(
        QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9._-]*[A-Za-z0-9])?$"));
    return name.match(host).hasMatch();
}
} // namespace

bool PortName::looksLikeUrl(const QString& text) {
    return text.contains(kSeparator);
}

PortName PortName::parse(const QString& text) {
    if (!looksLikeUrl(text))
        return PortName(Kind::Device, text);
    const qsizetype separator = text.indexOf(kSeparator);
    PortName name(remoteKind(text, text.left(separator)), text);
    QString rest = text.mid(separator + kSeparator.size());
    // One closing slash is forgiven; a second one is caught by the next check.
    if (rest.endsWith('/'))
        rest.chop(1);
    // The user part is still in the text here, so these characters are refused in a user name or
    // password as well.
    if (rest.contains('/') || rest.contains('?') || rest.contains('#'))
        refuse(text, QStringLiteral("only HOST:PORT may follow '%1'").arg(kSeparator));
    // The same '@' that withoutPassword picks, so both agree on where the user part ends.
    const qsizetype at = rest.lastIndexOf('@');
    if (at >= 0) {
        const QString user = rest.left(at);
        name.m_user = user.section(':', 0, 0);
        // Only the presence of a password is noted; the colon counts even with nothing after it.
        name.m_hasPassword = user.contains(':');
        rest = rest.mid(at + 1);
    }
    QString host;
    QString digits;
    if (rest.startsWith('[')) {
        const qsizetype close = rest.indexOf(']');
        if (close < 0)
            refuse(text, QStringLiteral("'[' without ']' around the IPv6 address"));
        // With a three-character address and then ":4000", the ']' is at index 4: the host is the
        // 3 characters from index 1, and the digits start at index 6.
        host = rest.mid(1, close - 1);
        in6_addr address{};
        // Only the verdict is used; the host keeps the spelling it was given in.
        if (::inet_pton(AF_INET6, host.toLatin1().constData(), &address) != 1)
            refuse(text, QStringLiteral("'%1' is not an IPv6 address").arg(printableName(host)));
        // Past the end of the text mid gives an empty string, so a URL that stops at ']' is
        // refused here too.
        if (rest.mid(close + 1, 1) != QLatin1String(":"))
            refuse(text, QStringLiteral("no port after the host (HOST:PORT)"));
        digits = rest.mid(close + 2);
    } else {
        // Splitting at the last colon leaves the other colons of a bare IPv6 address in the host,
        // where the check below finds them.
        const qsizetype colon = rest.lastIndexOf(':');
        host = colon < 0 ? rest : rest.left(colon);
        // A missing colon leaves the digits empty, which tcpPortOf reports once the host has
        // passed its own checks.
        digits = colon < 0 ? QString() : rest.mid(colon + 1);
        if (host.isEmpty())
            refuse(text, QStringLiteral("no host"));
        if (host.contains(':'))
            refuse(text,
                   QStringLiteral("an IPv6 address needs brackets: [%1]").arg(printableName(host)));
        if (!isHostName(host))
            refuse(text,
                   QStringLiteral("'%1' is not a host name or address").arg(printableName(host)));
    }
    name.m_host = host;
    name.m_tcpPort = tcpPortOf(text, digits);
    return name;
}

QString PortName::shownName(const QString& text) {
    try {
        return parse(text).shown();
    } catch (const Failure&) {
        // A malformed URL still has to be shown, and without its password; text that is no URL
        // never throws and comes back unchanged.
        return withoutPassword(text);
    }
}

QString PortName::shown() const {
    if (!isRemote())
        return m_text;
    // The '@' stays when a password was given without a user name, so the shown form still tells
    // that there was a user part.
    const QString user = m_user.isEmpty() && !m_hasPassword ? QString() : m_user + '@';
    return QStringLiteral("%1://%2%3").arg(schemeText(m_kind), user, endpoint());
}

QString PortName::endpoint() const {
    // Parsing took the brackets off. Only an IPv6 host can hold a colon, as any other host with
    // one is refused.
    const QString host = m_host.contains(':') ? '[' + m_host + ']' : m_host;
    return QStringLiteral("%1:%2").arg(host).arg(m_tcpPort);
}
