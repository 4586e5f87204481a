#pragma once

#include "options/Parsed.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <optional>
#include <vector>

struct Command;

// What a command's run is given: its parsed command line.
struct Invocation {
    QCoreApplication& app;
    const QCommandLineParser& parser;
    const Command& command;
    QString name; // as usage errors name the command, e.g. "gain write"

    // The positional argument the command takes (empty when it takes none), or the usage
    // error for a missing or extra one.
    Parsed<QString> argument() const;
};

struct PositionalArgument {
    QString name;
    QString description;
};

// One row of the command table. A row with sub-commands picks one by the next word and has
// no options or run of its own.
struct Command {
    QString name;
    QString summary;     // its line in `tarnwell-cli --help`
    QString description; // the head of its own --help
    std::vector<QList<QCommandLineOption>> optionGroups;
    int (*run)(const Invocation&) = nullptr; // returns the exit status
    std::optional<PositionalArgument> argument = std::nullopt;
    std::vector<Command> subcommands = {};
};

namespace CommandTable {
const Command* find(const std::vector<Command>& commands, const QString& name);
// Runs `command`, named by arguments[1]; arguments[0] is the program as usage lines name it.
int run(QCoreApplication& app, const Command& command, QStringList arguments);
// "; did you mean 'flash'?" for a word near one of the commands' names, else nothing.
QString didYouMean(const std::vector<Command>& commands, const QString& word);
// The commands as `tarnwell-cli --help` lists them, a name and its summary a line.
QString summaries(const std::vector<Command>& commands);
// Each command that runs with all its long options, a command a line: "gain read: --port ...".
QString longOptions(const std::vector<Command>& commands);
} // namespace CommandTable
