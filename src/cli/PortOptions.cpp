/*
 * Declares the port option and reads it, in one form for commands on a single chip and another for
 * commands that take one port per board. Both readers return the value or a UsageError that the
 * caller can show.
 */
#include "PortOptions.h"

#include <optional>

namespace {
UsageError missingPort(const QString& command) {
    return {QString("%1 needs a port: -p PORT").arg(command)};
}

std::optional<QString> repeatedPort(const QStringList& ports) {
    for (qsizetype i = 1; i < ports.size(); ++i) {
        // indexOf() finds the first occurrence, so a smaller index means the port came before. For
        // A, B, A the loop stops at i = 2, where indexOf() gives 0, and returns A.
        if (ports.indexOf(ports.at(i)) < i)
            return ports.at(i);
    }
    return std::nullopt;
}
} // namespace

QList<QCommandLineOption> PortOptions::once() {
    return {{{"p", "port"}, "Serial port of the chip.", "PORT"}};
}

QList<QCommandLineOption> PortOptions::perBoard() {
    return {{{"p", "port"}, "Serial port of the chip; once per board.", "PORT"}};
}

Parsed<QString> PortOptions::readOnce(const QCommandLineParser& parser, const QString& command) {
    // value() gives the last one when the option is repeated, so an earlier -p is silently
    // overridden here.
    const QString port = parser.value("port");
    if (port.isEmpty())
        return missingPort(command);
    return port;
}

Parsed<QStringList> PortOptions::readPerBoard(const QCommandLineParser& parser,
                                              const QString& command) {
    const QStringList ports = parser.values("port");
    // One empty name among valid ones is enough to refuse the whole list.
    if (ports.isEmpty() || ports.contains(QString()))
        return missingPort(command);
    if (const auto port = repeatedPort(ports))
        return UsageError{QString("port '%1' given twice").arg(*port)};
    return ports;
}
