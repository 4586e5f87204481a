/*
 * Declares the download's options and fills one FlashSettings from them. The settings pass through
 * a chain of small readers, each taking what the earlier ones filled in and returning it with its
 * own part added, or a usage error that ends the chain. Bad combinations, unusable trace paths and
 * out-of-range times are thus refused while the command line is read. The chip job's own options
 * and their readers are woven in between, so the order of the chain decides which of several
 * errors the user sees.
 */
#include "options/FlashOptions.h"

#include "options/ChipJobOptions.h"
#include "options/CommandLine.h"
#include "values/GainTable.h"
#include "values/UpgradeSpeed.h"

#include <QFileInfo>

namespace {
QList<QCommandLineOption> fullFlashOptions() {
    return {
        {"before",
         "What comes before the transfer: 'reset' restarts the chip into its bootloader "
         "(soft reset, RTS, ESC), 'none' waits for a chip already in it. A .fls image always "
         "starts with the reset.",
         "reset|none", "none"},
        {"erase", "Full flash (.fls): erase the whole flash before writing."},
        {"gain",
         "Full flash (.fls): the gain table to write, e.g. \"0x74, 0x66, ...\" "
         "(84 values; default: the table written at first start).",
         "TEXT"},
        {"keep-gain", "Full flash (.fls): leave the chip's gain table alone."},
        {"no-mac",
         "With --ledger or --report, a chip already in its bootloader is not asked for its MAC "
         "before the speed switch (its records then hold no MAC)."},
    };
}

QList<QCommandLineOption> lineOptions() {
    return {
        {"fallback",
         "When the speed switch or the transfer fails, restart the chip into its bootloader and "
         "try the next slower speed, down to 115200. Needs a chip restarted without hands: a "
         ".fls image or --before reset."},
        {"trace", "Record every byte, speed, RTS change and step of the one board's line in FILE.",
         "FILE"},
        {"trace-dir",
         "Record each board's line in a file of its own in DIR, named after its port and start "
         "time; kept for the boards that failed.",
         "DIR"},
        {"trace-all", "With --trace-dir, keep the traces of the boards that passed too."},
    };
}

// The trace's place is checked before any board starts: a board never runs unrecorded by
// surprise.
Parsed<FlashSettings> readLine(const QCommandLineParser& parser, FlashSettings settings) {
    // Taken as a plain flag; whether the run can restart the chip by itself, as the help text
    // asks, is not checked here.
    settings.download.fallback = parser.isSet("fallback");
    TraceSettings& trace = settings.trace;
    trace.file = parser.value("trace");
    trace.dir = parser.value("trace-dir");
    trace.keepAll = parser.isSet("trace-all");
    // An option that was not given reads as empty text, so testing the values is enough to see
    // that both places were named.
    if (!trace.file.isEmpty() && !trace.dir.isEmpty())
        return UsageError{"--trace and --trace-dir exclude each other"};
    if (trace.keepAll && trace.dir.isEmpty())
        return UsageError{"--trace-all needs --trace-dir"};
    // Tells --trace "" from no --trace at all, which the value alone cannot do.
    if (parser.isSet("trace") && trace.file.isEmpty())
        return UsageError{"--trace needs a file name"};
    const QFileInfo dir(trace.dir);
    // The folder has to exist already, since nothing here creates it. The empty test comes first
    // so that a run without --trace-dir is not refused for lacking a folder.
    if (!trace.dir.isEmpty() && (!dir.isDir() || !dir.isWritable()))
        return UsageError{
            QString("--trace-dir '%1' is not a folder that can be written to").arg(trace.dir)};
    const QFileInfo file(trace.file);
    // For a bare name such as "line.trace" this is the working directory.
    const QFileInfo folder(file.absolutePath());
    // A file that exists must itself be writable, while a new one needs a writable folder to be
    // created in. A folder that does not exist counts as not writable, so a path through it is
    // refused too.
    if (!trace.file.isEmpty() &&
        (file.isDir() || (file.exists() ? !file.isWritable() : !folder.isWritable())))
        return UsageError{QString("cannot write the trace file '%1'").arg(trace.file)};
    return settings;
}

QList<QCommandLineOption> bootOptions() {
    return {
        {"expect-boot",
         "After the restart, a board passes only when its console (at --console-baud) shows "
         "TEXT within --boot-timeout; else its outcome is 'not-booted'. Without RTS (a pty) the "
         "chip's own restart after the image is waited for.",
         "TEXT"},
        {"boot-timeout", "Seconds from the image's end for --expect-boot's text.", "SECONDS", "10"},
    };
}

Parsed<FlashSettings> readBoot(const QCommandLineParser& parser, FlashSettings settings) {
    settings.expectBoot = parser.value("expect-boot");
    // An empty expectBoot is also what a run without the option has, so an explicit empty text is
    // refused instead of silently dropping the check the user asked for.
    if (parser.isSet("expect-boot") && settings.expectBoot.isEmpty())
        return UsageError{"--expect-boot needs a text to wait for"};
    constexpr int kDay = 24 * 60 * 60;
    // The option's default of 10 takes the same path as a typed value. Whole seconds only: "0",
    // "-5" and "1.5" are all refused.
    const auto timeout = CommandLine::positiveNumber(parser.value("boot-timeout"));
    if (!timeout)
        return UsageError{QString("invalid boot time-out '%1'").arg(parser.value("boot-timeout"))};
    // kDay is 24 * 60 * 60 = 86400, so 86400 passes and 86401 is refused. The separate message
    // tells the user the limit, which the one above does not.
    if (*timeout > kDay)
        return UsageError{QString("invalid boot time-out '%1': at most a day, %2 seconds")
                              .arg(parser.value("boot-timeout"))
                              .arg(kDay)};
    settings.bootTimeout = std::chrono::seconds(*timeout);
    return settings;
}

Parsed<FlashSettings> readUpgradeSpeed(const QCommandLineParser& parser, FlashSettings settings) {
    const QString text = parser.value("baud");
    const std::optional<UpgradeSpeed> speed = UpgradeSpeeds::parse(text);
    // Without --baud the text is the declared default, 2000000, so that default must stay a speed
    // UpgradeSpeeds::parse accepts or a plain run would be refused.
    if (!speed)
        return UsageError{QString("unsupported upgrade speed '%1'; supported: %2")
                              .arg(text, UpgradeSpeeds::supportedTexts().join(", "))};
    settings.upgradeSpeed = *speed;
    return settings;
}

Parsed<FlashSettings> readFullFlash(const QCommandLineParser& parser, FlashSettings settings) {
    const QString before = parser.value("before");
    // Matched exactly, so "Reset" is refused. Without the option the value is the default "none",
    // which passes.
    if (before != "reset" && before != "none")
        return UsageError{QString("--before takes 'reset' or 'none', got '%1'").arg(before)};
    settings.download.resetBefore = before == "reset";
    settings.download.eraseFlash = parser.isSet("erase");
    settings.download.keepGain = parser.isSet("keep-gain");
    // --ledger is not among the options declared here, and isSet prints a warning for a name the
    // parser does not know. Looking in the list of given names asks the same question quietly.
    const QStringList given = parser.optionNames();
    // The MAC is wanted only for the records: with --report it is read, with --report --no-mac or
    // with neither --report nor --ledger it is not.
    settings.download.readMac =
        (given.contains("ledger") || given.contains("report")) && !parser.isSet("no-mac");
    const auto backupPath = ChipJobOptions::readGainBackup(parser);
    if (!backupPath)
        return UsageError{backupPath.error()};
    settings.download.gainBackupPath = *backupPath;
    // Decided by whether the option was given, not by its text, so an empty --gain is not replaced
    // by the default table. The text is handed on unchecked.
    settings.gain = parser.isSet("gain") ? parser.value("gain") : defaultGainText();
    return settings;
}
} // namespace

QList<QCommandLineOption> FlashOptions::options() {
    // This list of speeds is written out by hand, while the refusal in readUpgradeSpeed takes its
    // list from UpgradeSpeeds; a change to the supported speeds has to be made here as well.
    const QCommandLineOption upgradeSpeed(
        {"b", "baud"}, "Upgrade speed: 115200, 460800, 921600, 1000000 or 2000000.", "BAUD",
        "2000000");
    const QCommandLineOption report(
        "report", "Append one JSON line per board to FILE ('-': standard output).", "FILE");
    // The groups are joined in the order they are to be listed. A reader in the chain below relies
    // on its options being declared here, since the parser returns no value for an undeclared one.
    return QList{upgradeSpeed} +
           ChipJobOptions::options(
               "Seconds to wait for the bootloader, and for the chip's restart into it.") +
           QList{report} + fullFlashOptions() + ChipJobOptions::gainBackup() +
           ChipJobOptions::eraseTimeout() + lineOptions() + bootOptions();
}

Parsed<FlashSettings> FlashOptions::read(const QCommandLineParser& parser) {
    // With both a bad --baud and a bad --before, only the speed is reported. The gain backup is
    // read inside readFullFlash, so its refusal comes before that of the erase time-out.
    return ChipJobOptions::readInTurn(parser,
                                      {readUpgradeSpeed, ChipJobOptions::read, readFullFlash,
                                       ChipJobOptions::readEraseTimeout, readLine, readBoot});
}
