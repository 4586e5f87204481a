/*
 * Turns the -p values of a command line into port names ready to open, or into a usage error. Both
 * readers refuse a missing port first, then a malformed URL, and only then resolve plain names
 * against the working folder and /dev. The per-board reader compares the resolved names last, so
 * that one device given under two names is refused. The speed check stands apart and expects ports
 * whose URLs have already parsed without a failure.
 */
#include "options/PortOptions.h"

#include "values/Failure.h"
#include "values/PortName.h"
#include "values/PrintableName.h"

#include <QDir>
#include <QFileInfo>
#include <optional>

namespace {
UsageError missingPort(const QString& command) {
    return {QString("%1 needs a port: -p PORT").arg(command)};
}

// Qt opens any other name under /dev.
bool qtOpensAsPath(const QString& port) {
    return port.startsWith('/') || port.startsWith("./") || port.startsWith("../");
}

// A port is named as it is opened, in messages and records alike: a path relative to the working
// folder is marked as one, and a plain name that is nothing here is the /dev name it opens.
QString resolvedPort(const QString& port) {
    // URLs and explicit paths pass unchanged; the rest depends on what exists at this moment. With
    // a file ttyUSB0 in the working folder, "ttyUSB0" becomes "./ttyUSB0"; otherwise it becomes
    // "/dev/ttyUSB0".
    if (PortName::looksLikeUrl(port) || qtOpensAsPath(port))
        return port;
    return QFileInfo::exists(port) ? "./" + port : QStringLiteral("/dev/") + port;
}

QString shown(const QString& port) {
    return printableName(PortName::shownName(port));
}

// The device a port name opens, to see one chip given under two names.
QString deviceOf(const QString& port) {
    if (PortName::looksLikeUrl(port))
        return PortName::parse(port).shown();
    const QString path = PortOptions::pathOf(port);
    // canonicalFilePath follows links, so a link and its target compare equal. It is empty for a
    // path that does not exist, and the cleaned absolute path then stands in.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
}

std::optional<UsageError> repeatedPort(const QStringList& ports) {
    QStringList devices;
    for (const QString& port : ports) {
        // The loop returns at the first repeat, so `devices` and `ports` share their indexes and
        // ports.at(earlier) is the earlier name of the same device.
        const qsizetype earlier = devices.indexOf(deviceOf(port));
        if (earlier >= 0 && ports.at(earlier) == port)
            return UsageError{QString("port '%1' given twice").arg(shown(port))};
        if (earlier >= 0)
            return UsageError{QString("ports '%1' and '%2' are the same device")
                                  .arg(shown(ports.at(earlier)), shown(port))};
        devices.append(deviceOf(port));
    }
    return std::nullopt;
}
} // namespace

std::optional<UsageError> PortOptions::malformedUrl(const QStringList& ports) {
    try {
        for (const QString& port : ports)
            PortName::parse(port);
    } catch (const Failure& failure) {
        return UsageError{failure.text()};
    }
    return std::nullopt;
}

std::optional<UsageError> PortOptions::fixedSpeedProblem(const QStringList& ports,
                                                         qint32 transferBaud, qint32 consoleBaud) {
    // Equal speeds need no change on the port, so raw TCP passes. The parse below can throw and is
    // not caught here: malformed URLs must have been refused before.
    if (transferBaud == consoleBaud)
        return std::nullopt;
    for (const QString& port : ports) {
        if (PortName::parse(port).kind() == PortName::Kind::RawSocket)
            return UsageError{QString("%1 is raw TCP and cannot change the speed to %2: use "
                                      "rfc2217:// or -b %3 (the console speed)")
                                  .arg(shown(port))
                                  .arg(transferBaud)
                                  .arg(consoleBaud)};
    }
    return std::nullopt;
}

QString PortOptions::pathOf(const QString& port) {
    return qtOpensAsPath(port) ? port : QStringLiteral("/dev/") + port;
}

QList<QCommandLineOption> PortOptions::once() {
    return {{{"p", "port"}, "Serial port of the chip.", "PORT"}};
}

QList<QCommandLineOption> PortOptions::perBoard() {
    return {{{"p", "port"}, "Serial port of the chip; once per board.", "PORT"}};
}

Parsed<QString> PortOptions::readOnce(const QCommandLineParser& parser, const QString& command) {
    const QStringList ports = parser.values("port");
    if (ports.size() > 1)
        return UsageError{
            QString("%1 takes one port, -p was given %2 times").arg(command).arg(ports.size())};
    if (ports.isEmpty() || ports.first().isEmpty())
        return missingPort(command);
    if (const auto malformed = malformedUrl(ports))
        return *malformed;
    return resolvedPort(ports.first());
}

Parsed<QStringList> PortOptions::readPerBoard(const QCommandLineParser& parser,
                                              const QString& command) {
    QStringList ports = parser.values("port");
    // An empty value equals a null QString in Qt, so one blank -p among several refuses the whole
    // list.
    if (ports.isEmpty() || ports.contains(QString()))
        return missingPort(command);
    if (const auto malformed = malformedUrl(ports))
        return *malformed;
    for (QString& port : ports)
        port = resolvedPort(port);
    // This has to follow the resolving: with no ttyUSB0 in the working folder, "ttyUSB0" and
    // "/dev/ttyUSB0" are by now the same string and count as one port given twice.
    if (const auto repeated = repeatedPort(ports))
        return *repeated;
    return ports;
}
