/*
 * Adds the options for the steps around a transfer to a parser and reads them back into
 * FlashSettings. The reading functions return an optional error text, so an empty optional means
 * success and a filled one means failure. Erase time-out and gain backup have their own add
 * functions, which add() calls as well; a parser that got add() must not get those two again.
 */
#include "FlashProcedureOptions.h"

#include "CommandLine.h"
#include "GainTable.h"

void FlashProcedureOptions::addEraseTimeout(QCommandLineParser& parser) {
    parser.addOption({"erase-timeout", "Seconds to wait for each erase to end.", "SECONDS", "15"});
}

void FlashProcedureOptions::addGainBackup(QCommandLineParser& parser) {
    // The default path comes from a freshly made DownloadOptions, so the help text and the
    // structure cannot drift apart.
    parser.addOption({"gain-backup",
                      "File the chip's gain table is appended to before it is overwritten.", "FILE",
                      DownloadOptions().gainBackupPath});
}

void FlashProcedureOptions::add(QCommandLineParser& parser) {
    parser.addOptions({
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
    });
    addGainBackup(parser);
    addEraseTimeout(parser);
}

// Leaves the settings untouched on a bad value. With --erase-timeout 20 the limit becomes 20 s;
// without the option the declared default of 15 is parsed the same way.
std::optional<QString> FlashProcedureOptions::readEraseTimeout(const QCommandLineParser& parser,
                                                               FlashSettings& settings) {
    const auto seconds = CommandLine::positiveNumber(parser.value("erase-timeout"));
    if (!seconds)
        return QString("invalid erase time-out '%1'").arg(parser.value("erase-timeout"));
    settings.eraseTimeout = std::chrono::seconds(*seconds);
    return std::nullopt;
}

// Fields are written as the checks go along, so after an error the settings may be partly filled
// and should not be used.
std::optional<QString> FlashProcedureOptions::read(const QCommandLineParser& parser,
                                                   FlashSettings& settings) {
    const QString before = parser.value("before");
    if (before != "reset" && before != "none")
        return QString("--before takes 'reset' or 'none', got '%1'").arg(before);
    settings.download.resetBefore = before == "reset";
    settings.download.eraseFlash = parser.isSet("erase");
    settings.download.keepGain = parser.isSet("keep-gain");
    settings.download.gainBackupPath = parser.value("gain-backup");
    if (settings.download.gainBackupPath.isEmpty())
        return QString("--gain-backup needs a file name");
    settings.gain = parser.isSet("gain") ? parser.value("gain") : defaultGainText();
    return readEraseTimeout(parser, settings);
}
