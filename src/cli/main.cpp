// tarnwell-cli: flash and monitor a W800 from the command line, on the window's own core.
#include "BootFrames.h"
#include "ConsoleOptions.h"
#include "Diagnostics.h"
#include "FirmwareImage.h"
#include "FlashMonitorSession.h"
#include "FlashSession.h"
#include "InterruptWatcher.h"
#include "MonitorSession.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSerialPortInfo>
#include <QTimer>
#include <cstdio>
#include <optional>

namespace {
constexpr int kUsageError = 2;

const char* const kToolHelp = R"(Usage: tarnwell-cli <command> [options]

Commands:
  ports     list the serial ports present, one a line
  flash     write a firmware image into the W800 through its bootloader
  monitor   show the chip's console and type to it

Run 'tarnwell-cli <command> --help' for the options of a command.
)";

int usageError(const QString& message) {
    std::fprintf(stderr, "tarnwell-cli: %s\nRun 'tarnwell-cli --help' for usage.\n",
                 qPrintable(message));
    return kUsageError;
}

std::optional<int> positiveNumber(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok && value > 0 ? std::optional<int>(value) : std::nullopt;
}

// Parses the arguments after the command; returns an exit status when there is nothing to run.
std::optional<int> parse(QCommandLineParser& parser, const QStringList& arguments) {
    parser.addHelpOption();
    parser.addOption({{"v", "verbose"}, "Print the worker's diagnostic lines on standard error."});
    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    if (parser.isSet("help")) {
        // The usage line names the program; show it with its command.
        const QString help = parser.helpText().replace(QCoreApplication::arguments().constFirst(),
                                                       arguments.constFirst());
        std::fputs(qPrintable(help), stdout);
        return 0;
    }
    if (parser.isSet("verbose")) {
        QLoggingCategory::setFilterRules(QStringLiteral("tarnwell.*=true\nxmodem.*.info=true"));
        setDiagnosticStream(stderr);
    }
    return std::nullopt;
}

template <typename Session> int runSession(QCoreApplication& app, Session& session) {
    InterruptWatcher interrupts;
    QObject::connect(&interrupts, &InterruptWatcher::interrupted, &session, &Session::interrupt);
    QObject::connect(&session, &Session::finished, &app, &QCoreApplication::exit,
                     Qt::QueuedConnection);
    return app.exec();
}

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
                                 "at the console speed (see the console options below)."});
    addConsoleOptions(parser);
}

// A usage error in the console options of `flash`, found before the image is looked at.
std::optional<int> flashMonitorUsage(const QCommandLineParser& parser) {
    if (!parser.isSet("monitor")) {
        if (anyConsoleOptionSet(parser))
            return usageError("the console options of flash need --monitor");
        return std::nullopt;
    }
    QString error;
    if (!readConsoleOptions(parser, &error))
        return usageError(error);
    return std::nullopt;
}

int flashThenMonitor(QCoreApplication& app, const QCommandLineParser& parser,
                     const FlashSession::Settings& flash) {
    QString error;
    const ConsoleSettings console = *readConsoleOptions(parser, &error);
    FlashMonitorSession session(flash, {flash.port, flash.consoleBaud, false, console});
    if (!session.start())
        return 1;
    return runSession(app, session);
}

int flash(QCoreApplication& app, const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Write IMAGE into the W800 through its bootloader: wait for the ready signal, switch to "
        "the upgrade speed, send the image with XMODEM-1K and reset the chip with RTS.");
    parser.addOptions({
        {{"p", "port"}, "Serial port of the chip.", "PORT"},
        {{"b", "baud"},
         "Upgrade speed: 115200, 460800, 921600, 1000000 or 2000000.",
         "BAUD",
         "2000000"},
        {"console-baud", "Console speed the chip runs at.", "BAUD", "115200"},
        {"sync-timeout", "Seconds to wait for the bootloader.", "SECONDS", "60"},
        {"no-reset", "Do not pulse RTS to restart the chip afterwards."},
    });
    addFlashMonitorOptions(parser);
    parser.addPositionalArgument("IMAGE", "The firmware image file.");
    if (const auto status = parse(parser, arguments))
        return *status;
    if (parser.value("port").isEmpty())
        return usageError("flash needs a port: -p PORT");
    if (parser.positionalArguments().size() != 1)
        return usageError("flash needs exactly one IMAGE");
    if (const auto status = flashMonitorUsage(parser))
        return *status;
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
    // Refused before the port is touched: nothing reaches the chip.
    try {
        FirmwareImage::load(settings.image);
    } catch (const Failure& failure) {
        std::fputs(qPrintable(failure.text().trimmed() + '\n'), stderr);
        return 1;
    }

    if (parser.isSet("monitor"))
        return flashThenMonitor(app, parser, settings);
    FlashSession session(settings);
    QTimer::singleShot(0, &session, &FlashSession::start);
    return runSession(app, session);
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
    return usageError(QString("unknown command '%1'").arg(command));
}
