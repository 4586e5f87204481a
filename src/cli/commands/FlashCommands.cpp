#include "Diagnostics.h"
#include "commands/Commands.h"
#include "ledger/Spool.h"
#include "operations/DownloadChoice.h"
#include "options/CommandLine.h"
#include "options/ConsoleOptions.h"
#include "options/FlashOptions.h"
#include "options/OutputFiles.h"
#include "options/PortOptions.h"
#include "options/RecordOptions.h"
#include "production/PortFileClash.h"
#include "runs/FlashMonitorSession.h"
#include "runs/FlashSession.h"
#include "runs/StationSession.h"
#include "values/FirmwareImage.h"
#include "values/PortName.h"
#include "views/MultiBoardView.h"
#include "views/SingleBoardView.h"

#include <QTimer>
#include <cstdio>
#include <optional>

using CommandLine::usageError;

namespace {
// The image and the download options, read after the ports.
Parsed<FlashSettings> readDownload(const Invocation& invocation) {
    const auto image = invocation.argument();
    if (!image)
        return UsageError{image.error()};
    auto settings = FlashOptions::read(invocation.parser).andThen([&](const FlashSettings& read) {
        return RecordOptions::readLabels(invocation.parser, read);
    });
    if (!settings)
        return settings;
    FlashSettings download = *settings;
    download.image = *image;
    // A slower speed is tried only after a restart into the bootloader without hands.
    if (download.download.fallback && !download.download.resetBefore && !isFullFlashImage(*image))
        return UsageError{"--fallback needs a chip restarted without hands: a .fls image or "
                          "--before reset (a plain download waits for a chip already in its "
                          "bootloader, which cannot be restarted into it again)"};
    return download;
}

// The console `flash --monitor` goes on with, none without --monitor; its usage errors are
// found before the image is looked at.
Parsed<std::optional<ConsoleSettings>> readMonitor(const QCommandLineParser& parser,
                                                   qsizetype ports) {
    if (!parser.isSet("monitor")) {
        if (ConsoleOptions::anySet(parser))
            return UsageError{"the console options of flash need --monitor"};
        return std::optional<ConsoleSettings>();
    }
    if (ports != 1)
        return UsageError{"flash --monitor takes one port"};
    if (parser.isSet("report"))
        return UsageError{"flash --monitor takes no --report"};
    if (parser.isSet("ledger") || parser.isSet("expect-boot"))
        return UsageError{"flash --monitor takes no --ledger or --expect-boot"};
    const auto console = ConsoleOptions::read(parser);
    if (!console)
        return UsageError{console.error()};
    return std::optional(*console);
}

// Reads the image whole, once, refused before any port is touched: nothing reaches the chip.
// Every board then gets these very bytes, the ones the records name by their hash.
std::optional<ImageInfo> loadImage(FlashSettings& settings) {
    try {
        settings.imageContent = FirmwareImage::load(settings.image);
        return ImageInfo::describe(settings.image, settings.imageContent);
    } catch (const Failure& failure) {
        CommandLine::printNote(failure.text());
        return std::nullopt;
    }
}

// What `flash` and `station` write must not be what they read or keep.
std::optional<UsageError> outputClash(const FlashSettings& flash, const QString& reportPath,
                                      const std::optional<LedgerUrl>& ledger,
                                      const std::optional<ConsoleSettings>& console = {}) {
    QList<OutputFiles::Named> outputs{{"--trace", flash.trace.file}, {"--report", reportPath}};
    if (console)
        outputs += {{"--log", console->logPath}, {"--raw-log", console->rawLogPath}};
    return OutputFiles::clash(outputs, OutputFiles::keptFiles(flash.image, ledger));
}

// A station's port globs that match its image, report, ledger or spool.
std::optional<PortFileClash> ownFileClash(const QString& ports, const FlashSettings& flash,
                                          const RecordOptions::RecordSettings& records) {
    const bool sqlite = records.ledger && records.ledger->kind == LedgerUrl::Kind::Sqlite;
    return portFileClash(ports,
                         {{StationFile::Role::Image, flash.image},
                          {StationFile::Role::Report, records.reportPath},
                          {StationFile::Role::Ledger, sqlite ? records.ledger->path : QString()},
                          {StationFile::Role::Spool, Spool::defaultPath()}});
}

// Reads the image into `boards` and opens the records asked for, refused when they would write
// over what the run reads or keeps, or when `stationPorts` (a station's globs) match one of
// them; 0 to go on, else the status to end with.
int openRecords(const QCommandLineParser& parser, FlashSettings& boards,
                std::unique_ptr<RunRecords>& run, const QString& stationPorts = {}) {
    const auto records = RecordOptions::read(parser);
    if (!records)
        return usageError(records);
    if (const auto clash = outputClash(boards, records->reportPath, records->ledger))
        return usageError(clash->message);
    if (const auto clash = ownFileClash(stationPorts, boards, *records))
        return usageError(clash->english());
    const auto image = loadImage(boards);
    if (!image)
        return 1;
    run = RecordOptions::open(*records, *image, boards);
    return run ? 0 : 1;
}

int flashThenMonitor(const Invocation& invocation, const QString& port, FlashSettings flash,
                     const ConsoleSettings& console) {
    if (!loadImage(flash))
        return 1;
    FlashMonitorSession session(port, flash, {port, flash.consoleBaud, false, false, console});
    if (!session.start())
        return 1;
    return CommandLine::runSession(invocation.app, session);
}

// The URLs among the station's ports.
QStringList remotePorts(const QString& list) {
    QStringList urls;
    for (const QString& entry : list.split(',', Qt::SkipEmptyParts)) {
        if (PortName::looksLikeUrl(entry.trimmed()))
            urls << entry.trimmed();
    }
    return urls;
}

// One board's standard output is its MAC reply alone, or the report when it goes there.
std::unique_ptr<FlashView> viewFor(qsizetype ports, bool reportToStandardOutput) {
    if (ports == 1)
        return std::make_unique<SingleBoardView>(reportToStandardOutput ? nullptr
                                                                        : Answers::isMacReply);
    auto view = std::make_unique<MultiBoardView>(reportToStandardOutput ? stderr : stdout);
    setDiagnosticLinesLabelled(true);
    return view;
}
} // namespace

int Commands::flash(const Invocation& invocation) {
    const auto ports = PortOptions::readPerBoard(invocation.parser, invocation.name);
    if (!ports)
        return usageError(ports);
    const auto settings = readDownload(invocation);
    if (!settings)
        return usageError(settings);
    if (const auto fixedSpeed = PortOptions::fixedSpeedProblem(
            *ports, UpgradeSpeeds::baud(settings->upgradeSpeed), settings->consoleBaud))
        return usageError(fixedSpeed->message);
    if (ports->size() != 1 && !settings->trace.file.isEmpty())
        return usageError("--trace takes one port; for several use --trace-dir");
    const auto monitor = readMonitor(invocation.parser, ports->size());
    if (!monitor)
        return usageError(monitor);
    if (*monitor) {
        if (const auto clash = outputClash(*settings, {}, std::nullopt, *monitor))
            return usageError(clash->message);
        return flashThenMonitor(invocation, ports->constFirst(), *settings, **monitor);
    }
    FlashSettings boards = *settings;
    std::unique_ptr<RunRecords> run;
    if (const int status = openRecords(invocation.parser, boards, run); status != 0)
        return status;

    // With the report on standard output, what people read goes to standard error.
    const auto view = viewFor(ports->size(), run->reportsToStandardOutput());
    FlashSession session(*ports, boards, *view, *run);
    QTimer::singleShot(0, &session, &FlashSession::start);
    return CommandLine::runSession(invocation.app, session);
}

int Commands::station(const Invocation& invocation) {
    const QString glob = invocation.parser.value("ports");
    if (glob.isEmpty())
        return usageError("station needs the ports to watch: --ports GLOB");
    const auto settings = readDownload(invocation);
    if (!settings)
        return usageError(settings);
    if (const auto malformed = PortOptions::malformedUrl(remotePorts(glob)))
        return usageError(malformed->message);
    if (const auto fixedSpeed = PortOptions::fixedSpeedProblem(
            remotePorts(glob), UpgradeSpeeds::baud(settings->upgradeSpeed), settings->consoleBaud))
        return usageError(fixedSpeed->message);
    if (!settings->trace.file.isEmpty())
        return usageError("station takes --trace-dir, not --trace: a file per board");
    FlashSettings boards = *settings;
    std::unique_ptr<RunRecords> run;
    if (const int status = openRecords(invocation.parser, boards, run, glob); status != 0)
        return status;

    setDiagnosticLinesLabelled(true);
    StationSession station(boards, *run, run->reportsToStandardOutput() ? stderr : stdout);
    if (const QString error = station.start(glob); !error.isEmpty())
        return usageError(error);
    return CommandLine::runSession(invocation.app, station);
}
