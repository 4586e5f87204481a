/*
 * Declares the options shared by commands that run a job on the chip and turns their text into
 * FlashSettings. Each option group has a function that lists it and, except for the JSON switch,
 * one that reads it; a command must register a group before reading it. The reads that fill
 * settings take a FlashSettings and return it with their own fields changed, so readInTurn can
 * chain them. A bad value comes back as a UsageError carrying the message, and nothing is printed
 * here.
 */
#include "options/ChipJobOptions.h"

#include "options/CommandLine.h"

#include <QFileInfo>

namespace {
// A whole number of seconds above 0, or the usage error naming the option as `what`.
Parsed<std::chrono::seconds> seconds(const QCommandLineParser& parser, const QString& option,
                                     const QString& what) {
    const QString text = parser.value(option);
    // Text that is not a positive number falls through to the error, which quotes it:
    // --sync-timeout 0 gives "invalid sync time-out '0'".
    if (const auto value = CommandLine::positiveNumber(text))
        return std::chrono::seconds(*value);
    return UsageError{QString("invalid %1 '%2'").arg(what, text)};
}
} // namespace

// Starts from default settings and hands each read the result of the one before, in list order, so
// a later read can overwrite a field set earlier. An empty list gives the defaults.
Parsed<FlashSettings> ChipJobOptions::readInTurn(const QCommandLineParser& parser,
                                                 const std::vector<Read>& reads) {
    Parsed<FlashSettings> settings = FlashSettings{};
    for (const Read read : reads)
        settings = settings.andThen([&](const FlashSettings& done) { return read(parser, done); });
    return settings;
}

QList<QCommandLineOption> ChipJobOptions::options(const QString& syncTimeoutText) {
    return {
        {"console-baud", "Console speed the chip runs at.", "BAUD", "115200"},
        {"sync-timeout", syncTimeoutText, "SECONDS", "60"},
        {"no-reset", "Do not pulse RTS to restart the chip afterwards."},
    };
}

// Works on its own copy of the settings and returns it, so fields it does not read keep what
// earlier reads put there, and an error leaves the caller's settings unchanged.
Parsed<FlashSettings> ChipJobOptions::read(const QCommandLineParser& parser,
                                           FlashSettings settings) {
    const auto consoleBaud = CommandLine::positiveNumber(parser.value("console-baud"));
    if (!consoleBaud)
        return UsageError{QString("invalid console speed '%1'").arg(parser.value("console-baud"))};
    settings.consoleBaud = *consoleBaud;
    const auto syncTimeout = seconds(parser, "sync-timeout", "sync time-out");
    if (!syncTimeout)
        return UsageError{syncTimeout.error()};
    settings.syncTimeout = *syncTimeout;
    // The switch is negative and the field positive: without --no-reset the chip is restarted.
    settings.reset = !parser.isSet("no-reset");
    return settings;
}

QList<QCommandLineOption> ChipJobOptions::json() {
    return {{"json", "Print the run's facts as one JSON object on standard output (the keys of "
                     "flash --report: port, mac, stage, gain_before, gain_after, outcome, cause, "
                     "error, seconds ...) and everything else on standard error."}};
}

QList<QCommandLineOption> ChipJobOptions::eraseTimeout() {
    return {{"erase-timeout", "Seconds to wait for each erase to end.", "SECONDS", "15"}};
}

Parsed<FlashSettings> ChipJobOptions::readEraseTimeout(const QCommandLineParser& parser,
                                                       FlashSettings settings) {
    const auto eraseTimeout = seconds(parser, "erase-timeout", "erase time-out");
    if (!eraseTimeout)
        return UsageError{eraseTimeout.error()};
    settings.eraseTimeout = *eraseTimeout;
    return settings;
}

QList<QCommandLineOption> ChipJobOptions::gainBackup() {
    // The default path comes from a default DownloadOptions, so it is kept in one place and the
    // help shows the same path.
    return {{"gain-backup", "File the chip's gain table is appended to before it is overwritten.",
             "FILE", DownloadOptions().gainBackupPath}};
}

Parsed<QString> ChipJobOptions::readGainBackup(const QCommandLineParser& parser) {
    const QString path = parser.value("gain-backup");
    if (path.isEmpty())
        return UsageError{QStringLiteral("--gain-backup needs a file name")};
    // A FIFO would block the flash with the chip in its bootloader, a device swallow the
    // backup: only a file is a backup.
    const QFileInfo file(path);
    // A path that does not exist yet passes, as the first backup may create it. Something that
    // exists but is no file, such as a directory, is refused; a link to a regular file counts as
    // one.
    if (file.exists() && !file.isFile())
        return UsageError{
            QStringLiteral("--gain-backup %1 is not a regular file").arg(file.filePath())};
    return path;
}
