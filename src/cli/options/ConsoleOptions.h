#pragma once

#include "options/Parsed.h"

#include <QByteArray>
#include <QCommandLineParser>
#include <QString>
#include <chrono>
#include <optional>

// How the console is shown and typed to, the same for `monitor` and `flash --monitor`.
struct ConsoleSettings {
    QByteArray eol = "\r\n"; // sent for Enter, and for each line end of piped input
    QString until;           // ends the console (exit 0) once shown; empty: never
    std::optional<std::chrono::milliseconds> exitAfter;
    bool timestamps = false;
    bool hex = false;
    bool raw = false; // the bytes as read on standard output, nothing decoded or dropped
    bool reconnect = false;
    QString logPath;
    QString rawLogPath; // every byte as read, nothing added or dropped
};

// The console's options, the same for `monitor` and `flash --monitor`.
namespace ConsoleOptions {
QList<QCommandLineOption> options();
// Whether the user gave any of them.
bool anySet(const QCommandLineParser& parser);
Parsed<ConsoleSettings> read(const QCommandLineParser& parser);
} // namespace ConsoleOptions
