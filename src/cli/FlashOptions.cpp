/*
 * Declares the command-line options of a flash and turns the parsed values into FlashSettings.
 * Each read function takes the settings by value and returns them with its own fields filled in,
 * or a UsageError that names the bad value. That common shape lets FlashOptions::read() hand them
 * over as one list. A name read here must also be declared in options(), since Qt answers an
 * undeclared option with a warning and an empty value.
 */
#include "FlashOptions.h"

#include "ChipJobOptions.h"
#include "CommandLine.h"
#include "GainTable.h"
#include "UpgradeSpeed.h"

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
    };
}

// The default of 10 is text like anything the user types, so it goes through the same number check
// in readBoot().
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

// isSet() tells an option left out, which leaves expectBoot empty, from an explicit empty text,
// which is refused. The time-out is checked even without --expect-boot, so a malformed
// --boot-timeout is an error on its own.
Parsed<FlashSettings> readBoot(const QCommandLineParser& parser, FlashSettings settings) {
    settings.expectBoot = parser.value("expect-boot");
    if (parser.isSet("expect-boot") && settings.expectBoot.isEmpty())
        return UsageError{"--expect-boot needs a text to wait for"};
    const auto timeout = CommandLine::positiveNumber(parser.value("boot-timeout"));
    if (!timeout)
        return UsageError{QString("invalid boot time-out '%1'").arg(parser.value("boot-timeout"))};
    settings.bootTimeout = std::chrono::seconds(*timeout);
    return settings;
}

// Without --baud the declared default, 2000000, is parsed like a typed value. The error lists the
// speeds from UpgradeSpeeds, while the help text in options() spells them out by hand, so a new
// speed has to be added there too.
Parsed<FlashSettings> readUpgradeSpeed(const QCommandLineParser& parser, FlashSettings settings) {
    const QString text = parser.value("baud");
    const std::optional<UpgradeSpeed> speed = UpgradeSpeeds::parse(text);
    if (!speed)
        return UsageError{QString("unsupported upgrade speed '%1'; supported: %2")
                              .arg(text, UpgradeSpeeds::supportedTexts().join(", "))};
    settings.upgradeSpeed = *speed;
    return settings;
}

Parsed<FlashSettings> readFullFlash(const QCommandLineParser& parser, FlashSettings settings) {
    const QString before = parser.value("before");
    // The comparison is exact and case-sensitive: 'Reset' is refused, and so is an empty value.
    if (before != "reset" && before != "none")
        return UsageError{QString("--before takes 'reset' or 'none', got '%1'").arg(before)};
    settings.download.resetBefore = before == "reset";
    settings.download.eraseFlash = parser.isSet("erase");
    settings.download.keepGain = parser.isSet("keep-gain");
    const auto backupPath = ChipJobOptions::readGainBackup(parser);
    if (!backupPath)
        return UsageError{backupPath.error()};
    settings.download.gainBackupPath = *backupPath;
    // The choice hangs on whether --gain was given, not on its text, so an empty --gain does not
    // fall back to the default table. The text is passed on here without a look at its values.
    settings.gain = parser.isSet("gain") ? parser.value("gain") : defaultGainText();
    return settings;
}
} // namespace

QList<QCommandLineOption> FlashOptions::options() {
    const QCommandLineOption upgradeSpeed(
        {"b", "baud"}, "Upgrade speed: 115200, 460800, 921600, 1000000 or 2000000.", "BAUD",
        "2000000");
    const QCommandLineOption report(
        "report", "Append one JSON line per board to FILE ('-': standard output).", "FILE");
    return QList{upgradeSpeed} +
           ChipJobOptions::options(
               "Seconds to wait for the bootloader, and for the chip's restart into it.") +
           QList{report} + fullFlashOptions() + ChipJobOptions::gainBackup() +
           ChipJobOptions::eraseTimeout() + bootOptions();
}

Parsed<FlashSettings> FlashOptions::read(const QCommandLineParser& parser) {
    return ChipJobOptions::readInTurn(parser,
                                      {readUpgradeSpeed, ChipJobOptions::read, readFullFlash,
                                       ChipJobOptions::readEraseTimeout, readBoot});
}
