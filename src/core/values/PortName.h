#pragma once

#include <QString>
#include <optional>

// Where a board is: a serial device here, or a serial port another machine exports over TCP,
// named by a URL: rfc2217://HOST:PORT (telnet with the COM-PORT option) or socket://HOST:PORT
// (the bytes as they are). HOST is a name, an IPv4 address or an IPv6 address in brackets; a
// user and password before '@' are allowed and never shown. Parsed once where the name enters.
class PortName {
public:
    enum class Kind { Device, Rfc2217, RawSocket };

    // A name without "://" is a device; a URL that is not one of the two forms raises Failure
    // naming it and what is wrong.
    static PortName parse(const QString& text);
    // `text` as records and messages show it: a URL without its password, a malformed one too
    // (the rest of it as it is, for the open to refuse it); a device path as it is. Every
    // message that names a port given from outside names it so.
    static QString shownName(const QString& text);
    // True for a name that parse() takes as a URL: anything with "://".
    static bool looksLikeUrl(const QString& text);

    Kind kind() const { return m_kind; }
    bool isRemote() const { return m_kind != Kind::Device; }
    // The device path, or the URL as given.
    const QString& text() const { return m_text; }
    // The URL without its password, for messages and records; a device path as it is.
    QString shown() const;
    // Remote only: the host without brackets, and the TCP port.
    const QString& host() const { return m_host; }
    quint16 tcpPort() const { return m_tcpPort; }
    // "host:port", "[::1]:port" for messages about the connection.
    QString endpoint() const;

private:
    PortName(Kind kind, QString text)
        : m_kind(kind)
        , m_text(std::move(text)) {}

    Kind m_kind;
    QString m_text;
    QString m_user;
    bool m_hasPassword = false;
    QString m_host;
    quint16 m_tcpPort = 0;
};
