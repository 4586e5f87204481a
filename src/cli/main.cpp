// tarnwell-cli: flash and monitor a W800 from the command line, on the window's own core.
#include "BootFrames.h"
#include "ChipCommands.h"
#include "CommandLine.h"
#include "ConsoleOptions.h"
#include "Diagnostics.h"
#include "FirmwareImage.h"
#include "FlashMonitorSession.h"
#include "FlashProcedureOptions.h"
#include "LedgerCommand.h"
#include "MonitorSession.h"
#include "MultiBoardView.h"
#include "MultiFlash.h"
#include "SingleBoardView.h"
#include "Station.h"
#include "Version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSerialPortInfo>
#include <QTimer>
#include <cstdio>
#include <optional>

namespace {
using CommandLine::parse;
using CommandLine::positiveNumber;
using CommandLine::runSession;
using CommandLine::usageError;

const char* const kToolHelp = R"(Usage: tarnwell-cli <command> [options]

Commands:
  ports     list the serial ports present, one a line
  flash     write a firmware image into the W800 through its bootloader, on one board or many
  station   flash each board as its port appears, until Ctrl-C
  monitor   show the chip's console and type to it
  mac       restart the chip into its bootloader and print its MAC reply line
  erase     restart the chip into its bootloader and erase its flash
  gain      read or write the chip's gain table ('gain read', 'gain write')
  ledger    the production records: 'ledger stats', 'export', 'show', 'sync'

Run 'tarnwell-cli <command> --help' for the options of a command,
'tarnwell-cli --version' for the version.
)";

int listPorts(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription("List the serial ports present, one a line.");
    if (const auto status = parse(parser, arguments))
        return *status;
    if (!parser.positionalArguments().isEmpty())
        return usageError(QString("ports takes no arguments, got '%1'")
                              .arg(parser.positionalArguments().join(' ')));
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts())
        std::printf("%s\n", qPrintable(port.systemLocation()));
    return 0;
}

// The options of `flash --monitor`: the monitor's own, without its port and speed.
void addFlashMonitorOptions(QCommandLineParser& parser) {
    parser.addOption({"monitor", "After a successful flash, go on as 'monitor' on the same port "
                                 "at the console speed (see the console options below); one "
                                 "port only."});
    addConsoleOptions(parser);
}

// A usage error in the console options of `flash`, found before the image is looked at.
std::optional<int> flashMonitorUsage(const QCommandLineParser& parser, qsizetype ports) {
    if (!parser.isSet("monitor")) {
        if (anyConsoleOptionSet(parser))
            return usageError("the console options of flash need --monitor");
        return std::nullopt;
    }
    if (ports != 1)
        return usageError("flash --monitor takes one port");
    if (parser.isSet("report"))
        return usageError("flash --monitor takes no --report");
    QString error;
    if (!readConsoleOptions(parser, &error))
        return usageError(error);
    return std::nullopt;
}

int flashThenMonitor(QCoreApplication& app, const QCommandLineParser& parser, const QString& port,
                     const FlashSettings& flash) {
    QString error;
    const ConsoleSettings console = *readConsoleOptions(parser, &error);
    FlashMonitorSession session(port, flash, {port, flash.consoleBaud, false, console});
    if (!session.start())
        return 1;
    return runSession(app, session);
}

// The options of a download, shared by `flash` and `station`.
QList<QCommandLineOption> flashOptions() {
    return {
        {{"b", "baud"},
         "Upgrade speed: 115200, 460800, 921600, 1000000 or 2000000.",
         "BAUD",
         "2000000"},
        {"console-baud", "Console speed the chip runs at.", "BAUD", "115200"},
        {"sync-timeout", "Seconds to wait for the bootloader, and for the chip's restart into it.",
         "SECONDS", "60"},
        {"no-reset", "Do not pulse RTS to restart the chip afterwards."},
        {"report", "Append one JSON line per board to FILE ('-': standard output).", "FILE"},
    };
}

// Reads the download options and the image path; returns an exit status when refused.
std::optional<int> readFlashSettings(const QCommandLineParser& parser, const QString& command,
                                     FlashSettings& settings) {
    if (parser.positionalArguments().size() != 1)
        return usageError(QString("%1 needs exactly one IMAGE").arg(command));
    settings.image = parser.positionalArguments().constFirst();
    settings.upgradeBaud = parser.value("baud");
    settings.consoleBaud = parser.value("console-baud");
    settings.reset = !parser.isSet("no-reset");
    if (!BootFrames::baudRateFrame(settings.upgradeBaud))
        return usageError(
            QString("unsupported upgrade speed '%1'; supported: %2")
                .arg(settings.upgradeBaud, BootFrames::supportedUpgradeSpeeds().join(", ")));
    if (!positiveNumber(settings.consoleBaud))
        return usageError(QString("invalid console speed '%1'").arg(settings.consoleBaud));
    const auto syncSeconds = positiveNumber(parser.value("sync-timeout"));
    if (!syncSeconds)
        return usageError(QString("invalid sync time-out '%1'").arg(parser.value("sync-timeout")));
    settings.syncTimeout = std::chrono::seconds(*syncSeconds);
    if (const auto error = FlashProcedureOptions::read(parser, settings))
        return usageError(*error);
    return std::nullopt;
}

// Reads the image whole, refused before any port is touched: nothing reaches the chip.
std::optional<ImageInfo> describeImage(const QString& path) {
    try {
        return ImageInfo::describe(path, FirmwareImage::load(path));
    } catch (const Failure& failure) {
        CommandLine::printNote(failure.text());
        return std::nullopt;
    }
}

bool openReport(const QCommandLineParser& parser, ReportLog& report) {
    if (!parser.isSet("report"))
        return true;
    const QString error = report.open(parser.value("report"));
    if (!error.isEmpty())
        CommandLine::printNote(error);
    return error.isEmpty();
}

std::optional<QString> repeatedPort(const QStringList& ports) {
    for (qsizetype i = 1; i < ports.size(); ++i) {
        if (ports.indexOf(ports.at(i)) < i)
            return ports.at(i);
    }
    return std::nullopt;
}

int flash(QCoreApplication& app, const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Write IMAGE into the W800 through its bootloader: wait for the ready signal, switch to "
        "the upgrade speed, send the image with XMODEM-1K and reset the chip with RTS. A .fls "
        "image (any case) is a full flash: the chip is restarted into its bootloader, its MAC "
        "and gain table are shown, the gain table is backed up and written, the secure boot "
        "(and with --erase the flash) is erased, then the image is sent. Several ports are "
        "flashed at the same time, each on a worker of its own.");
    parser.addOption({{"p", "port"}, "Serial port of the chip; once per board.", "PORT"});
    parser.addOptions(flashOptions());
    FlashProcedureOptions::add(parser);
    addFlashMonitorOptions(parser);
    parser.addPositionalArgument("IMAGE", "The firmware image file; a name ending in .fls is a "
                                          "full flash image.");
    if (const auto status = parse(parser, arguments))
        return *status;
    const QStringList ports = parser.values("port");
    if (ports.isEmpty() || ports.contains(QString()))
        return usageError("flash needs a port: -p PORT");
    if (const auto port = repeatedPort(ports))
        return usageError(QString("port '%1' given twice").arg(*port));
    FlashSettings settings;
    if (const auto status = readFlashSettings(parser, "flash", settings))
        return *status;
    if (const auto status = flashMonitorUsage(parser, ports.size()))
        return *status;
    if (parser.isSet("monitor"))
        return describeImage(settings.image)
                   ? flashThenMonitor(app, parser, ports.first(), settings)
                   : 1;
    const auto image = describeImage(settings.image);
    ReportLog report;
    if (!image || !openReport(parser, report))
        return 1;

    // With the report on standard output, what people read goes to standard error.
    std::FILE* out = report.isStandardOutput() ? stderr : stdout;
    std::unique_ptr<FlashView> view;
    if (ports.size() == 1) {
        view = std::make_unique<SingleBoardView>(out);
    } else {
        view = std::make_unique<MultiBoardView>(out);
        setDiagnosticLinesLabelled(true);
    }
    MultiFlash session(ports, settings, *image, *view, report);
    QTimer::singleShot(0, &session, &MultiFlash::start);
    return runSession(app, session);
}

int station(QCoreApplication& app, const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Flash IMAGE into each board whose port appears under GLOB (a file-system glob, links "
        "followed: '/dev/ttyUSB*' or a folder of links), all at the same time, one result line "
        "per board. A port is flashed again only once it has vanished and come back. Ctrl-C "
        "ends, with a summary.");
    parser.addOption({"ports", "The ports to watch, as a glob; quote it.", "GLOB"});
    parser.addOptions(flashOptions());
    FlashProcedureOptions::add(parser);
    parser.addPositionalArgument("IMAGE", "The firmware image file.");
    if (const auto status = parse(parser, arguments))
        return *status;
    if (parser.value("ports").isEmpty())
        return usageError("station needs the ports to watch: --ports GLOB");
    FlashSettings settings;
    if (const auto status = readFlashSettings(parser, "station", settings))
        return *status;
    const auto image = describeImage(settings.image);
    ReportLog report;
    if (!image || !openReport(parser, report))
        return 1;

    setDiagnosticLinesLabelled(true);
    Station station(settings, *image, report, report.isStandardOutput() ? stderr : stdout);
    if (const QString error = station.start(parser.value("ports")); !error.isEmpty())
        return usageError(error);
    return runSession(app, station);
}

int monitor(QCoreApplication& app, const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Show the chip's console and send it what standard input gives: on a terminal each key "
        "as typed (Enter as --eol; Ctrl-] or Ctrl-C ends), from a pipe or file each line.");
    parser.addOptions({
        {{"p", "port"}, "Serial port of the chip.", "PORT"},
        {{"b", "baud"}, "Console speed.", "BAUD", "115200"},
        {"reset", "Pulse RTS first, so the boot log is seen from its first line."},
    });
    addConsoleOptions(parser);
    if (const auto status = parse(parser, arguments))
        return *status;
    if (parser.value("port").isEmpty())
        return usageError("monitor needs a port: -p PORT");
    if (!parser.positionalArguments().isEmpty())
        return usageError(QString("monitor takes no arguments, got '%1'")
                              .arg(parser.positionalArguments().join(' ')));
    if (!positiveNumber(parser.value("baud")))
        return usageError(QString("invalid speed '%1'").arg(parser.value("baud")));
    QString error;
    const auto console = readConsoleOptions(parser, &error);
    if (!console)
        return usageError(error);
    MonitorSession session(
        {parser.value("port"), parser.value("baud"), parser.isSet("reset"), *console});
    if (!session.start())
        return 1;
    return runSession(app, session);
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("tarnwell-cli");
    // Standard output is the tool's own; diagnostics only on request (-v), on standard error.
    QLoggingCategory::setFilterRules(QStringLiteral("tarnwell.*=false"));
    QStringList arguments = QCoreApplication::arguments();
    const QString command = arguments.size() > 1 ? arguments.at(1) : QString();
    if (command == "--help" || command == "-h") {
        std::fputs(kToolHelp, stdout);
        return 0;
    }
    if (command == "--version") {
        std::printf("tarnwell-cli %s\n", kTarnwellVersion);
        return 0;
    }
    if (command.isEmpty())
        return usageError(QStringLiteral("no command given"));
    // The command's own parser sees "tarnwell-cli <command>" as its program name.
    arguments.removeAt(1);
    arguments[0] = QString("tarnwell-cli %1").arg(command);
    if (command == "ports")
        return listPorts(arguments);
    if (command == "flash")
        return flash(app, arguments);
    if (command == "station")
        return station(app, arguments);
    if (command == "monitor")
        return monitor(app, arguments);
    if (command == "ledger")
        return runLedgerCommand(arguments);
    if (ChipCommands::handles(command))
        return ChipCommands::run(app, command, arguments);
    return usageError(QString("unknown command '%1'").arg(command));
}
