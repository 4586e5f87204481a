#pragma once

#include "options/Parsed.h"

#include <QCommandLineParser>
#include <QStringList>
#include <optional>

// -p/--port: the chip's serial port, given once, or once per board for a run on several. A
// port is a device or a URL of a port on another machine (rfc2217://, socket://); a malformed
// URL is refused naming it.
namespace PortOptions {
QList<QCommandLineOption> once();
// The file a port name read here opens: a plain name is one under /dev.
QString pathOf(const QString& port);
QList<QCommandLineOption> perBoard();
// The one port given, a path relative to the working folder made one Qt opens as such;
// `command` names the command in the usage error.
Parsed<QString> readOnce(const QCommandLineParser& parser, const QString& command);
// Every port given, resolved as readOnce does, each device once.
Parsed<QStringList> readPerBoard(const QCommandLineParser& parser, const QString& command);
// The first port URL among `ports` that is not one, named.
std::optional<UsageError> malformedUrl(const QStringList& ports);
// A raw TCP port among `ports` keeps its server's speed: a transfer at another speed than the
// console's is refused.
std::optional<UsageError> fixedSpeedProblem(const QStringList& ports, qint32 transferBaud,
                                            qint32 consoleBaud);
} // namespace PortOptions
