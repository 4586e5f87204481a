#pragma once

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
    bool reconnect = false;
    QString logPath;
};

// The options shared by both commands.
void addConsoleOptions(QCommandLineParser& parser);
// Whether the user gave any of them.
bool anyConsoleOptionSet(const QCommandLineParser& parser);
// Nothing, with `error` set, when a value is wrong.
std::optional<ConsoleSettings> readConsoleOptions(const QCommandLineParser& parser, QString* error);
