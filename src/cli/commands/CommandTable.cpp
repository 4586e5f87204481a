/*
 * Looks up commands by name in a table that may nest, parses their command lines and calls their
 * run functions. CommandTable::run folds the command word into the program name, then either
 * parses the options and calls the command's own function, or picks a sub-command by the next word
 * and calls itself again one level down. The same table also yields the help listing, the spelling
 * hints and the long option names.
 */
#include "commands/CommandTable.h"

#include "options/CommandLine.h"
#include "options/NearMiss.h"

#include <algorithm>

namespace {
QStringList names(const std::vector<Command>& commands) {
    QStringList names;
    for (const Command& command : commands)
        names << command.name;
    return names;
}

QStringList quoted(QStringList words, const QString& before, const QString& after) {
    for (QString& word : words)
        word = before + word + after;
    return words;
}

QList<QCommandLineOption> optionsOf(const Command& command) {
    QList<QCommandLineOption> options;
    for (const QList<QCommandLineOption>& group : command.optionGroups)
        options += group;
    return options;
}

int runOwn(QCoreApplication& app, const Command& command, const QStringList& arguments,
           const QString& name) {
    QCommandLineParser parser;
    parser.setApplicationDescription(command.description);
    if (command.argument)
        parser.addPositionalArgument(command.argument->name, command.argument->description);
    // A status from the parse ends the command here; its run function is called only when there is
    // none.
    if (const auto status = CommandLine::parse(parser, optionsOf(command), arguments))
        return *status;
    return command.run({app, parser, command, name});
}

// "gain" takes its sub-command as the next word: "tarnwell-cli gain read ...".
int runSubcommand(QCoreApplication& app, const Command& command, const QStringList& arguments) {
    // By now run has joined the command to the program, so this reads like "tarnwell-cli gain" and
    // the sub-command's word is at index 1. With no further word, value(1) gives an empty string,
    // which ends in the usage error below.
    const QString program = arguments.constFirst();
    const QString word = arguments.value(1);
    const QStringList words = names(command.subcommands);
    // Help is answered by hand because a row with sub-commands is never given a parser of its own.
    if (word == "--help" || word == "-h") {
        std::fputs(
            qPrintable(QString("Usage: %1 %2 [options]\nRun %3.\n")
                           .arg(program, words.join('|'),
                                quoted(words, "'" + program + " ", " --help'").join(" or "))),
            stdout);
        return 0;
    }
    const Command* subcommand = CommandTable::find(command.subcommands, word);
    if (!subcommand)
        return CommandLine::usageError(
            QString("%1 needs %2, got '%3'%4")
                .arg(command.name, quoted(words, "'", "'").join(" or "), word,
                     CommandTable::didYouMean(command.subcommands, word)));
    // The sub-command's word must still be at index 1, since run takes it out and appends its name
    // to the program.
    return CommandTable::run(app, *subcommand, arguments);
}

void listLongOptions(const std::vector<Command>& commands, const QString& prefix,
                     QString& listing) {
    for (const Command& command : commands) {
        // A row with sub-commands gets no line itself; its name becomes a prefix, so "gain" with
        // "read" is listed as "gain read:".
        if (!command.subcommands.empty()) {
            listLongOptions(command.subcommands, prefix + command.name + ' ', listing);
            continue;
        }
        listing += prefix + command.name + ':';
        // Names of one letter are left out, so an option named both "h" and "help" adds just "
        // --help".
        for (const QCommandLineOption& option : optionsOf(command) + CommandLine::commonOptions())
            for (const QString& name : option.names())
                if (name.size() > 1)
                    listing += " --" + name;
        listing += '\n';
    }
}
} // namespace

Parsed<QString> Invocation::argument() const {
    const QStringList given = parser.positionalArguments();
    if (command.argument && given.size() != 1)
        return UsageError{QString("%1 needs exactly one %2").arg(name, command.argument->name)};
    if (!command.argument && !given.isEmpty())
        return UsageError{QString("%1 takes no arguments, got '%2'").arg(name, given.join(' '))};
    return given.value(0);
}

const Command* CommandTable::find(const std::vector<Command>& commands, const QString& name) {
    const auto found = std::find_if(commands.cbegin(), commands.cend(),
                                    [&](const Command& command) { return command.name == name; });
    // The pointer leads into the caller's vector, so it holds as long as that vector is neither
    // changed nor destroyed.
    return found == commands.cend() ? nullptr : &*found;
}

int CommandTable::run(QCoreApplication& app, const Command& command, QStringList arguments) {
    // The command's own parser sees "<program> <command>" as its program name.
    arguments[0] = arguments.constFirst() + ' ' + command.name;
    // The list must have held at least two entries. ["tarnwell-cli", "gain", "read"] becomes
    // ["tarnwell-cli gain", "read"], which leaves the next word at index 1 again.
    arguments.removeAt(1);
    CommandLine::setUsageCommand(arguments.constFirst());
    if (!command.subcommands.empty())
        return runSubcommand(app, command, arguments);
    // Usage errors name the command as its usage line does, without the program: "gain write".
    return runOwn(app, command, arguments, arguments.constFirst().section(' ', 1));
}

QString CommandTable::didYouMean(const std::vector<Command>& commands, const QString& word) {
    const auto meant = NearMiss::closest(word, names(commands));
    return meant ? QStringLiteral("; did you mean '%1'?").arg(*meant) : QString();
}

QString CommandTable::summaries(const std::vector<Command>& commands) {
    const QStringList all = names(commands);
    const auto longest =
        std::max_element(all.cbegin(), all.cend(),
                         [](const QString& a, const QString& b) { return a.size() < b.size(); });
    // Three blanks follow the longest name: with "mac" and "station" the width is 10, so "mac" is
    // padded by seven. An empty table has no longest name to dereference.
    const int width = longest == all.cend() ? 0 : int(longest->size()) + 3;
    QString listing;
    for (const Command& command : commands)
        listing += "  " + command.name.leftJustified(width) + command.summary + '\n';
    return listing;
}

QString CommandTable::longOptions(const std::vector<Command>& commands) {
    QString listing;
    listLongOptions(commands, QString(), listing);
    return listing;
}
