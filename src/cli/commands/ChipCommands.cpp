/*
 * Implements the commands that ask something of a chip or change it without flashing an image:
 * read the MAC, erase, read the gain table and write it. Each command gives runJob() a list of
 * option reads, and the last of them puts a job factory into the settings. runJob() checks the
 * port, arguments and options first, then opens the records and runs a FlashSession with that job.
 * Wrong usage is thus reported before the port is opened.
 */
#include "commands/Commands.h"
#include "operations/ChipJobs.h"
#include "operations/GainBackup.h"
#include "options/ChipJobOptions.h"
#include "options/CommandLine.h"
#include "options/PortOptions.h"
#include "options/RecordOptions.h"
#include "runs/FlashSession.h"
#include "values/Failure.h"
#include "values/GainTable.h"
#include "views/SingleBoardView.h"

#include <QTimer>
#include <cstdio>
#include <optional>

using CommandLine::usageError;

namespace {
// Has the signature of an option read, though it reads nothing, so that a command can list its job
// beside its options. The factory makes a new job on each call.
template <typename Job>
Parsed<FlashSettings> withJob(const QCommandLineParser&, FlashSettings settings) {
    settings.job = [] {
        return std::make_shared<Job>();
    };
    return settings;
}

// Which of the chip's backups a restore takes: the oldest unless --backup-entry says.
Parsed<int> backupEntry(const QCommandLineParser& parser) {
    if (!parser.isSet("backup-entry"))
        return 1;
    if (!parser.isSet("from-backup"))
        return UsageError{"--backup-entry needs --from-backup FILE"};
    const QString text = parser.value("backup-entry");
    if (const auto number = CommandLine::positiveNumber(text))
        return *number;
    return UsageError{QString("invalid backup entry '%1': a number from 1 on").arg(text)};
}

// Refused before the chip is restarted: a table that is no table, a backup that cannot be read.
std::optional<UsageError> sourceProblem(const GainWriteJob::Source& source) {
    // The parsed table is thrown away: what counts is whether the call throws. The job gets the
    // source as it was given.
    try {
        if (source.backupFile.isEmpty())
            GainTable::fromText(source.table);
        else
            GainBackup::requireReadable(source.backupFile);
    } catch (const Failure& failure) {
        return UsageError{failure.text()};
    }
    return std::nullopt;
}

Parsed<FlashSettings> withGainWriteJob(const QCommandLineParser& parser, FlashSettings settings) {
    // Equal flags mean both or neither were given, and both cases are refused.
    if (parser.isSet("table") == parser.isSet("from-backup"))
        return UsageError{"gain write needs either --table TEXT or --from-backup FILE"};
    const auto entry = backupEntry(parser);
    if (!entry)
        return UsageError{entry.error()};
    const auto backupPath = ChipJobOptions::readGainBackup(parser);
    if (!backupPath)
        return UsageError{backupPath.error()};
    const GainWriteJob::Source source{parser.value("table"), parser.value("from-backup"), *entry};
    if (const auto problem = sourceProblem(source))
        return *problem;
    // The factory runs after this function has returned, so it captures the source and the path by
    // value.
    settings.job = [source, path = *backupPath] {
        return std::make_shared<GainWriteJob>(source, path);
    };
    return settings;
}

// Reads the port and the options every chip command shares, then the command's own reads,
// which end by naming its job. A job runs as a one-board flash does, with its exit statuses;
// standard output holds its answer alone, or with --json the board's report line.
int runJob(const Invocation& invocation, std::initializer_list<ChipJobOptions::Read> jobReads,
           SingleBoardView::AnswerTest answer = nullptr) {
    const auto port = PortOptions::readOnce(invocation.parser, invocation.name);
    if (!port)
        return usageError(port);
    if (const auto argument = invocation.argument(); !argument)
        return usageError(argument);
    // The shared reads come first and the command's own after them, so the job is put into
    // settings that already hold the common values.
    std::vector<ChipJobOptions::Read> reads{ChipJobOptions::read, RecordOptions::readLabels};
    reads.insert(reads.end(), jobReads);
    const auto settings = ChipJobOptions::readInTurn(invocation.parser, reads);
    if (!settings)
        return usageError(settings);
    const auto records = RecordOptions::read(invocation.parser);
    if (!records)
        return usageError(records);
    RecordOptions::RecordSettings kept = *records;
    const bool json = invocation.parser.isSet("json");
    // "-" stands for standard output and replaces a report path read above. The view then gets no
    // answer test, so the answer does not mix with the JSON line.
    if (json)
        kept.reportPath = QStringLiteral("-");
    SingleBoardView view(json ? nullptr : answer);
    FlashSettings board = *settings;
    const auto run = RecordOptions::open(kept, ImageInfo{}, board);
    // Not a usage error: the options were fine, but the records could not be opened, so the status
    // is a plain 1.
    if (!run)
        return 1;
    FlashSession session({*port}, board, view, *run);
    // Queued for the event loop, so the session does not begin before runSession() has been
    // entered.
    QTimer::singleShot(0, &session, &FlashSession::start);
    return CommandLine::runSession(invocation.app, session);
}
} // namespace

int Commands::mac(const Invocation& invocation) {
    return runJob(invocation, {withJob<ReadMacJob>}, Answers::isMacReply);
}

// Only this command reads the erase time-out. It passes no answer test, as erasing yields nothing
// to print as an answer.
int Commands::erase(const Invocation& invocation) {
    return runJob(invocation, {ChipJobOptions::readEraseTimeout, withJob<EraseJob>});
}

int Commands::gainRead(const Invocation& invocation) {
    return runJob(invocation, {withJob<GainReadJob>}, Answers::isGainReply);
}

// Uses its own read in place of withJob, because this job cannot be built without the table or
// backup named in the options.
int Commands::gainWrite(const Invocation& invocation) {
    return runJob(invocation, {withGainWriteJob});
}
