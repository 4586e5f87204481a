/*
 * Runs the four chip commands as a flash session with a single port, whose settings carry a job
 * where a flash has an image. Each command hands runJob() a list of reads; a read takes the
 * settings and returns them changed, or a usage error. Only when all options are accepted is the
 * session built and the event loop entered.
 */
#include "ChipJobOptions.h"
#include "ChipJobs.h"
#include "CommandLine.h"
#include "Commands.h"
#include "MultiFlash.h"
#include "PortOptions.h"
#include "RecordOptions.h"
#include "SingleBoardView.h"

#include <QTimer>
#include <cstdio>

using CommandLine::usageError;

namespace {
// The parser goes unused; it is there so that the function has the shape of a read and fits in the
// list. The factory makes a new job at each call.
template <typename Job>
Parsed<FlashSettings> withJob(const QCommandLineParser&, FlashSettings settings) {
    settings.job = [] {
        return std::make_shared<Job>();
    };
    return settings;
}

Parsed<FlashSettings> withGainWriteJob(const QCommandLineParser& parser, FlashSettings settings) {
    // Equal flags mean both options or neither, and both cases are refused: exactly one source
    // must be named.
    if (parser.isSet("table") == parser.isSet("from-backup"))
        return UsageError{"gain write needs either --table TEXT or --from-backup FILE"};
    const auto backupPath = ChipJobOptions::readGainBackup(parser);
    if (!backupPath)
        return UsageError{backupPath.error()};
    const GainWriteJob::Source source{parser.value("table"), parser.value("from-backup")};
    // The source and path are captured by value, since the factory outlives this function's
    // locals.
    settings.job = [source, path = *backupPath] {
        return std::make_shared<GainWriteJob>(source, path);
    };
    return settings;
}

// Reads the port and the options every chip command shares, then the command's own reads,
// which end by naming its job. A job runs as a one-board flash does, with its output and exit
// statuses.
int runJob(const Invocation& invocation, std::initializer_list<ChipJobOptions::Read> jobReads) {
    const auto port = PortOptions::readOnce(invocation.parser, invocation.name);
    if (!port)
        return usageError(port);
    if (const auto argument = invocation.argument(); !argument)
        return usageError(argument);
    // The shared reads come first, so the command's own reads, with the job last, receive settings
    // that already hold them.
    std::vector<ChipJobOptions::Read> reads{ChipJobOptions::read, RecordOptions::readLabels};
    reads.insert(reads.end(), jobReads);
    const auto settings = ChipJobOptions::readInTurn(invocation.parser, reads);
    if (!settings)
        return usageError(settings);
    const auto records = RecordOptions::read(invocation.parser);
    if (!records)
        return usageError(records);
    // The view, the log and the keeper are declared ahead of the session and so are destroyed
    // after it.
    SingleBoardView view(stdout);
    ReportLog noReport;
    const auto keeper = RecordOptions::keeperFor(*records);
    MultiFlash session({*port}, *settings, ImageInfo{}, view, noReport);
    if (keeper)
        session.keepRecordsIn(*keeper);
    // Starts from the event loop, after runSession() has connected finished() to the exit. Started
    // directly, a session that ended at once could finish unheard and leave the loop running.
    QTimer::singleShot(0, &session, &MultiFlash::start);
    return CommandLine::runSession(invocation.app, session);
}
} // namespace

int Commands::mac(const Invocation& invocation) {
    return runJob(invocation, {withJob<ReadMacJob>});
}

int Commands::erase(const Invocation& invocation) {
    return runJob(invocation, {ChipJobOptions::readEraseTimeout, withJob<EraseJob>});
}

int Commands::gainRead(const Invocation& invocation) {
    return runJob(invocation, {withJob<GainReadJob>});
}

int Commands::gainWrite(const Invocation& invocation) {
    return runJob(invocation, {withGainWriteJob});
}
