// tarnwell-cli: flash and monitor a W800 from the command line, on the window's own core.
#include "BootFrames.h"
#include "ChipCommands.h"
#include "CommandLine.h"
#include "FirmwareImage.h"
#include "FlashProcedureOptions.h"
#include "FlashSession.h"
#include "MonitorSession.h"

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
  flash     write a firmware image into the W800 through its bootloader
  monitor   show the chip's console
  mac       restart the chip into its bootloader and print its MAC reply line
  erase     restart the chip into its bootloader and erase its flash
  gain      read or write the chip's gain table ('gain read', 'gain write')

Run 'tarnwell-cli <command> --help' for the options of a command.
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

int flash(QCoreApplication& app, const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Write IMAGE into the W800 through its bootloader: wait for the ready signal, switch to "
        "the upgrade speed, send the image with XMODEM-1K and reset the chip with RTS. A .fls "
        "image (any case) is a full flash: the chip is restarted into its bootloader, its MAC "
        "and gain table are shown, the gain table is backed up and written, the secure boot "
        "(and with --erase the flash) is erased, then the image is sent.");
    parser.addOptions({
        {{"p", "port"}, "Serial port of the chip.", "PORT"},
        {{"b", "baud"},
         "Upgrade speed: 115200, 460800, 921600, 1000000 or 2000000.",
         "BAUD",
         "2000000"},
        {"console-baud", "Console speed the chip runs at.", "BAUD", "115200"},
        {"sync-timeout", "Seconds to wait for the bootloader, and for the chip's restart into it.",
         "SECONDS", "60"},
        {"no-reset", "Do not pulse RTS to restart the chip afterwards."},
    });
    FlashProcedureOptions::add(parser);
    parser.addPositionalArgument("IMAGE", "The firmware image file; a name ending in .fls is a "
                                          "full flash image.");
    if (const auto status = parse(parser, arguments))
        return *status;
    if (parser.value("port").isEmpty())
        return usageError("flash needs a port: -p PORT");
    if (parser.positionalArguments().size() != 1)
        return usageError("flash needs exactly one IMAGE");
    FlashSession::Settings settings;
    settings.port = parser.value("port");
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
    // Refused before the port is touched: nothing reaches the chip.
    try {
        FirmwareImage::load(settings.image);
    } catch (const Failure& failure) {
        std::fputs(qPrintable(failure.text().trimmed() + '\n'), stderr);
        return 1;
    }

    FlashSession session(settings);
    QTimer::singleShot(0, &session, &FlashSession::start);
    return runSession(app, session);
}

int monitor(QCoreApplication& app, const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription("Show the chip's console until Ctrl-C.");
    parser.addOptions({
        {{"p", "port"}, "Serial port of the chip.", "PORT"},
        {{"b", "baud"}, "Console speed.", "BAUD", "115200"},
        {"log", "Also append the console text to FILE.", "FILE"},
    });
    if (const auto status = parse(parser, arguments))
        return *status;
    if (parser.value("port").isEmpty())
        return usageError("monitor needs a port: -p PORT");
    if (!parser.positionalArguments().isEmpty())
        return usageError(QString("monitor takes no arguments, got '%1'")
                              .arg(parser.positionalArguments().join(' ')));
    if (!positiveNumber(parser.value("baud")))
        return usageError(QString("invalid speed '%1'").arg(parser.value("baud")));
    MonitorSession session(parser.value("port"), parser.value("baud"), parser.value("log"));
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
    if (command.isEmpty())
        return usageError(QStringLiteral("no command given"));
    // The command's own parser sees "tarnwell-cli <command>" as its program name.
    arguments.removeAt(1);
    arguments[0] = QString("tarnwell-cli %1").arg(command);
    if (command == "ports")
        return listPorts(arguments);
    if (command == "flash")
        return flash(app, arguments);
    if (command == "monitor")
        return monitor(app, arguments);
    if (ChipCommands::handles(command))
        return ChipCommands::run(app, command, arguments);
    return usageError(QString("unknown command '%1'").arg(command));
}
