#pragma once

#include "options/Parsed.h"

#include <QCommandLineParser>
#include <QStringList>

// -p/--port: the chip's serial port, given once, or once per board for a run on several.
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
} // namespace PortOptions
