#include "ChipCommands.h"

#include "ChipJobs.h"
#include "CommandLine.h"
#include "FlashProcedureOptions.h"
#include "MultiFlash.h"
#include "SingleBoardView.h"

#include <QTimer>
#include <cstdio>

using CommandLine::usageError;

namespace {

void addCommonOptions(QCommandLineParser& parser) {
    parser.addOptions({
        {{"p", "port"}, "Serial port of the chip.", "PORT"},
        {"console-baud", "Console speed the chip runs at.", "BAUD", "115200"},
        {"sync-timeout", "Seconds to wait for the chip's restart into its bootloader.", "SECONDS",
         "60"},
        {"no-reset", "Do not pulse RTS to restart the chip afterwards."},
    });
}

// The settings every chip command shares; a usage error text when one is malformed.
std::optional<QString> readCommon(const QCommandLineParser& parser, const QString& command,
                                  FlashSettings& settings) {
    if (parser.value("port").isEmpty())
        return QString("%1 needs a port: -p PORT").arg(command);
    if (!parser.positionalArguments().isEmpty())
        return QString("%1 takes no arguments, got '%2'")
            .arg(command, parser.positionalArguments().join(' '));
    const auto consoleBaud = CommandLine::positiveNumber(parser.value("console-baud"));
    if (!consoleBaud)
        return QString("invalid console speed '%1'").arg(parser.value("console-baud"));
    settings.consoleBaud = *consoleBaud;
    const auto seconds = CommandLine::positiveNumber(parser.value("sync-timeout"));
    if (!seconds)
        return QString("invalid sync time-out '%1'").arg(parser.value("sync-timeout"));
    settings.syncTimeout = std::chrono::seconds(*seconds);
    settings.reset = !parser.isSet("no-reset");
    return std::nullopt;
}

template <typename Job> ProcedureMaker jobOf() {
    return [] {
        return std::make_shared<Job>();
    };
}

// A job runs as a one-board flash does, with its output and exit statuses.
int runJob(QCoreApplication& app, const QCommandLineParser& parser, const FlashSettings& settings) {
    SingleBoardView view(stdout);
    ReportLog noReport;
    MultiFlash session({parser.value("port")}, settings, ImageInfo{}, view, noReport);
    QTimer::singleShot(0, &session, &MultiFlash::start);
    return CommandLine::runSession(app, session);
}

// mac and erase: the common options alone, or the erase time-out besides.
int simpleCommand(QCoreApplication& app, const QString& command, const QStringList& arguments) {
    const bool erase = command == "erase";
    QCommandLineParser parser;
    parser.setApplicationDescription(
        erase ? "Restart the chip into its bootloader (soft reset, RTS, ESC), erase the secure "
                "boot if present and then the whole flash."
              : "Restart the chip into its bootloader (soft reset, RTS, ESC) and print its reply "
                "to the MAC read.");
    addCommonOptions(parser);
    if (erase)
        FlashProcedureOptions::addEraseTimeout(parser);
    if (const auto status = CommandLine::parse(parser, arguments))
        return *status;
    FlashSettings settings;
    auto error = readCommon(parser, command, settings);
    if (!error && erase)
        error = FlashProcedureOptions::readEraseTimeout(parser, settings);
    if (error)
        return usageError(*error);
    settings.job = erase ? jobOf<EraseJob>() : jobOf<ReadMacJob>();
    return runJob(app, parser, settings);
}

int gainRead(QCoreApplication& app, const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription("Restart the chip into its bootloader (soft reset, RTS, ESC) "
                                     "and print its reply to the gain read.");
    addCommonOptions(parser);
    if (const auto status = CommandLine::parse(parser, arguments))
        return *status;
    FlashSettings settings;
    if (const auto error = readCommon(parser, "gain read", settings))
        return usageError(*error);
    settings.job = jobOf<GainReadJob>();
    return runJob(app, parser, settings);
}

int gainWrite(QCoreApplication& app, const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Restart the chip into its bootloader (soft reset, RTS, ESC) and write its gain table, "
        "after appending the table it holds to the backup file. Without a backup nothing is "
        "written.");
    addCommonOptions(parser);
    parser.addOptions({
        {"table", "The table to write: 84 values such as \"0x74, 0x66, ...\".", "TEXT"},
        {"from-backup", "Write the table last backed up in FILE for this chip (by its MAC).",
         "FILE"},
    });
    FlashProcedureOptions::addGainBackup(parser);
    if (const auto status = CommandLine::parse(parser, arguments))
        return *status;
    FlashSettings settings;
    if (const auto error = readCommon(parser, "gain write", settings))
        return usageError(*error);
    if (parser.isSet("table") == parser.isSet("from-backup"))
        return usageError("gain write needs either --table TEXT or --from-backup FILE");
    const GainWriteJob::Source source{parser.value("table"), parser.value("from-backup")};
    const QString backupPath = parser.value("gain-backup");
    if (backupPath.isEmpty())
        return usageError("--gain-backup needs a file name");
    settings.job = [source, backupPath] {
        return std::make_shared<GainWriteJob>(source, backupPath);
    };
    return runJob(app, parser, settings);
}

} // namespace

bool ChipCommands::handles(const QString& command) {
    return command == "mac" || command == "erase" || command == "gain";
}

int ChipCommands::run(QCoreApplication& app, const QString& command, QStringList arguments) {
    if (command != "gain")
        return simpleCommand(app, command, arguments);
    // "gain" takes its action as the next word: "tarnwell-cli gain read ...".
    const QString action = arguments.size() > 1 ? arguments.at(1) : QString();
    if (action == "--help" || action == "-h") {
        std::fputs("Usage: tarnwell-cli gain read|write [options]\n"
                   "Run 'tarnwell-cli gain read --help' or 'tarnwell-cli gain write --help'.\n",
                   stdout);
        return 0;
    }
    if (action != "read" && action != "write")
        return usageError(QString("gain needs 'read' or 'write', got '%1'").arg(action));
    arguments.removeAt(1);
    arguments[0] = QString("tarnwell-cli gain %1").arg(action);
    return action == "read" ? gainRead(app, arguments) : gainWrite(app, arguments);
}
