/*
 * Turns the command line into a ChipOptions, or into an empty result and an error text.
 * parseChipOptions() declares the options, copies the plain switches, and then has small helpers
 * convert and range-check the values. A helper that fails writes *error and returns an empty
 * optional, so its caller only has to test and pass the failure up. Defaults given in the option
 * table are text and go through the same checks as typed values.
 */
#include "ChipOptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>
#include <algorithm>
#include <cstdint>
#include <type_traits>

namespace {

// Refuses zero, negative numbers, and text that is no number or does not fit in a qint64. An
// option without a default must be tested with isSet() first, because its missing value would be
// refused as well. error is written without a check, so it must not be null.
std::optional<qint64> positiveNumber(const QCommandLineParser& parser, const QString& name,
                                     QString* error) {
    bool ok = false;
    const qint64 value = parser.value(name).toLongLong(&ok);
    // The two-argument form of arg() fills both places in one pass, so a '%1' inside the typed
    // value stays as it is.
    if (!ok || value <= 0) {
        *error =
            QStringLiteral("--%1 needs a positive number, got '%2'").arg(name, parser.value(name));
        return std::nullopt;
    }
    return value;
}

// Seconds with an optional fraction ("0.2"), zero allowed, kept to the millisecond.
std::optional<std::chrono::milliseconds> seconds(const QCommandLineParser& parser,
                                                 const QString& name, QString* error) {
    bool ok = false;
    const double value = parser.value(name).toDouble(&ok);
    if (!ok || value < 0 || value > 3600) {
        *error = QStringLiteral("--%1 needs seconds from 0 to 3600 (fractions allowed), got '%2'")
                     .arg(name, parser.value(name));
        return std::nullopt;
    }
    // Rounds to the nearest millisecond: "0.2" gives 200, "0.0006" gives 1 and "0.0004" gives 0.
    return std::chrono::milliseconds(qRound64(value * 1000));
}

// A probability from 0 to 1; exponents allowed ("1e-5").
std::optional<double> probability(const QCommandLineParser& parser, const QString& name,
                                  QString* error) {
    bool ok = false;
    const double value = parser.value(name).toDouble(&ok);
    // The range is written as a negated test so that NaN, for which both comparisons are false, is
    // refused too.
    if (!ok || !(value >= 0 && value <= 1)) {
        *error = QStringLiteral("--%1 needs a probability from 0 to 1, got '%2'")
                     .arg(name, parser.value(name));
        return std::nullopt;
    }
    return value;
}

// Unlike positiveNumber() this accepts zero, which means "off" for the jitter and is a valid seed.
// Without an explicit limit the whole quint64 range is open, as the seed needs.
std::optional<quint64> naturalNumber(const QCommandLineParser& parser, const QString& name,
                                     QString* error, quint64 largest = UINT64_MAX) {
    bool ok = false;
    const quint64 value = parser.value(name).toULongLong(&ok);
    // The calls to arg() below are chained, and each fills the lowest place left. The typed value
    // therefore goes in last, where a percent sign in it can no longer be taken for a place.
    if (!ok || value > largest) {
        *error = QStringLiteral("--%1 needs a whole number from 0 to %2, got '%3'")
                     .arg(name)
                     .arg(largest)
                     .arg(parser.value(name));
        return std::nullopt;
    }
    return value;
}

// Reads the settings for damage on the line. The first four options have defaults, so they can be
// read without isSet(). All four are read before the test, so if several are bad, the message of
// the last one remains.
std::optional<LineFaults> lineFaults(const QCommandLineParser& parser, QString* error) {
    const auto ber = probability(parser, "noise-ber", error);
    const auto drop = probability(parser, "drop-rate", error);
    const auto seed = naturalNumber(parser, "seed", error);
    const auto jitter = naturalNumber(parser, "ack-jitter-ms", error, 60000);
    if (!ber || !drop || !seed || !jitter)
        return std::nullopt;
    LineFaults line;
    line.bitErrorRate = *ber;
    line.dropRate = *drop;
    line.seed = *seed;
    // The limit of 60000 given above makes the cast to a signed number lossless.
    line.answerJitter = std::chrono::milliseconds(qint64(*jitter));
    // This option has no default; when it is not given, maxBaud keeps the value LineFaults starts
    // with.
    if (parser.isSet("max-baud")) {
        const auto maxBaud = positiveNumber(parser, "max-baud", error);
        if (!maxBaud)
            return std::nullopt;
        // Clamps before narrowing: 5000000000 becomes 4294967295, where a bare cast would wrap it
        // to 705032704 and set a much lower limit.
        line.maxBaud = quint32(std::min<qint64>(*maxBaud, UINT32_MAX));
    }
    return line;
}

// Reads a comma-separated list into a set: "3, 7,,7" gives 3 and 7, since spaces are trimmed,
// empty items skipped and repeats merged. An empty text gives an empty set and no error, so the
// option may be left out. The first bad item ends the parse.
std::optional<QSet<int>> blockList(const QString& text, QString* error) {
    QSet<int> blocks;
    for (const QString& item : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int block = item.trimmed().toInt(&ok);
        if (!ok || block <= 0) {
            *error =
                QStringLiteral("--nak-blocks needs block numbers from 1 on, got '%1'").arg(item);
            return std::nullopt;
        }
        blocks.insert(block);
    }
    return blocks;
}

// Six hex pairs joined by '-' or ':', answered with '-'; by default one of this process's own,
// so that simulated boards started side by side are different boards.
std::optional<QByteArray> macAddress(const QCommandLineParser& parser, QString* error) {
    if (!parser.isSet("mac")) {
        const quint32 low = quint32(QCoreApplication::applicationPid()) & 0xFFFFFF;
        return QByteArray("28-6D-CD-") + QByteArray::number(low | 0x1000000, 16).mid(1).toUpper();
    }
    // Case and separators are normalised before the match, so "28:6d:cd:01:02:03" becomes
    // "28-6D-CD-01-02-03" and a mix of ':' and '-' passes too.
    QString text = parser.value("mac").toUpper();
    text.replace(QLatin1Char(':'), QLatin1Char('-'));
    // Static, so the pattern is built on the first use and then kept.
    static const QRegularExpression address(QStringLiteral("^([0-9A-F]{2}-){5}[0-9A-F]{2}$"));
    if (!address.match(text).hasMatch()) {
        *error = QStringLiteral("--mac needs six hex pairs such as 28-6D-CD-01-02-03, got '%1'")
                     .arg(parser.value("mac"));
        return std::nullopt;
    }
    // The pattern admits only ASCII, so the conversion loses nothing. Bootloader::sendMac() sends
    // these bytes as they stand after its label.
    return text.toLatin1();
}

} // namespace

// Checks each value by itself but refuses no combination of options. Where two compete, the order
// here or in the code that uses them decides: Chip::run(), for instance, tests xmodemOnly before
// startInBootloader.
std::optional<ChipOptions> parseChipOptions(const QStringList& arguments, const QString& eventHelp,
                                            QString* error) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Simulated W800 chip on a pseudo-terminal.\n") +
                                     eventHelp);
    parser.addHelpOption();
    // An entry with only a name and a description is a switch, a third text makes it take a value,
    // and a fourth is the default that value() returns when the option is not given. The names are
    // repeated as strings below, and the compiler does not check that they match: for an
    // undeclared name Qt only prints a warning at run time.
    parser.addOptions({
        {"bootloader", "Start in the bootloader instead of the console."},
        {"console-baud", "Console speed for pacing (default 115200).", "BAUD", "115200"},
        {"console-interval", "Milliseconds between console lines (default 1000).", "MS", "1000"},
        {"console-flood", "Write BYTES of console text as fast as the line allows, then stop.",
         "BYTES"},
        {"ready-interval",
         "Milliseconds between ready-stream ticks (default 30). A ready byte goes out at a "
         "tick only if the host had read the previous one by the tick before, so no stale "
         "ready byte can pass for an answer to the first XMODEM block.",
         "MS", "30"},
        {"checksum", "Receive with the 8-bit checksum: every run of four 'C' ends in a NAK, the "
                     "byte the host's sender reads to choose its mode."},
        {"image-out", "Write the received image to FILE.", "FILE"},
        {"mac",
         "The MAC address the MAC read answers, e.g. 28-6D-CD-01-02-03 (default: 28-6D-CD and "
         "three bytes of the process id, so each instance is a board of its own).",
         "ADDRESS"},
        {"pace", "Pace both directions: every byte costs 10 bit times at the current speed."},
        {"boot-on-reopen",
         "In the console, a host close followed by an open within 300 ms enters the "
         "bootloader (not within 3 s after an image)."},
        {"nak-blocks", "NAK these blocks (1-based, comma-separated) once each.", "LIST"},
        {"nak-forever", "NAK block K on every attempt.", "K"},
        {"vanish-at-block", "Close the line when block K has arrived, then exit.", "K"},
        {"p-chars", "Begin the ready stream with three runs 'CCCP' (the stream begins again on "
                    "bootloader entry, host open, baud-rate frame and cancel)."},
        {"garbage", "Like --p-chars with random bytes other than 'C' instead of 'P'."},
        {"silent", "Never send the ready signal."},
        {"silent-after-switch", "After the baud-rate frame, send nothing more."},
        {"cancel-after-switch",
         "Answer the baud-rate frame, once the host has switched too (it reopens the port, or "
         "200 ms have passed), with four 'C' and two CAN, without waiting for the host to "
         "read; then nothing more."},
        {"checksum-after-switch",
         "Answer the baud-rate frame, once the host has switched too (it reopens the port, or "
         "200 ms have passed), with four 'C' and a NAK (a request for checksum blocks), "
         "without waiting for the host to read; then receive the image with the 8-bit "
         "checksum."},
        {"can-at-start", "Every run of four 'C' ends in two CAN, refusing the transfer."},
        {"esc-window",
         "After a restart (soft reset bytes \"at+z\\n\" in the console, or --boot-after-transfer), "
         "an ESC within MS milliseconds enters the bootloader; else the firmware boots again "
         "and prints its banner (default 100).",
         "MS", "100"},
        {"rom-stage", "Start in the ROM stage: the MAC-read reply has no \"MAC\" in it. By "
                      "default the chip is in its secure-boot stage until a secure-boot erase."},
        {"erase-seconds",
         "A flash erase or a secure-boot erase stops the ready stream for SECONDS (fractions "
         "allowed, default 1), then it resumes.",
         "SECONDS", "1"},
        {"boot-after-transfer",
         "After an image (EOT ACKed), restart on its own --boot-after-transfer-ms later, as "
         "after a soft reset."},
        {"boot-after-transfer-ms",
         "Milliseconds from the end of an image to --boot-after-transfer's restart (default "
         "2000: after the host has paused, closed and reopened its console, as a real board "
         "restarts on the RTS pulse that follows).",
         "MS", "2000"},
        {"erase-never-ends", "The ready stream never resumes after an erase."},
        {"no-mac-reply", "The MAC-read command gets no reply."},
        {"ignore-esc", "ESC bytes never enter the bootloader, neither after a restart nor in the "
                       "console."},
        {"secboot-erase-fails",
         "The secure-boot erase ends, yet the chip stays in its secure-boot stage."},
        {"vanish-during-erase", "Close the line when an erase begins, then exit."},
        {"xmodem-only",
         "Nothing but a plain XMODEM receiver: 'C' when the host opens the port and every "
         "second until a block arrives (NAK with --checksum), then ACK or NAK; no bootloader "
         "frames, no console. --pace paces it at --console-baud."},
        {"noise-ber", "Flip each bit on the line, both ways, with probability X (default 0).", "X",
         "0"},
        {"drop-rate", "Lose each byte on the line, both ways, with probability X (default 0).", "X",
         "0"},
        {"seed",
         "Seed of the line's damage (default 1): the same seed and the same bytes give the "
         "same flips, losses and delays.",
         "N", "1"},
        {"ack-jitter-ms",
         "Delay each answer of the bootloader or the XMODEM receiver by up to MS milliseconds "
         "(default 0).",
         "MS", "0"},
        {"max-baud",
         "The adapter cannot go above BAUD: after a switch to a faster speed every byte the "
         "chip receives arrives garbled and what it sends is garbled too; 2 s later, no block "
         "having been valid, it restarts as after a reset (an ESC within --esc-window enters "
         "the bootloader, else the firmware boots).",
         "BAUD"},
    });
    // Must come before the first isSet() or value(). It handles --help and unknown options itself
    // by printing a text and ending the program, so only bad values are reported through error.
    // The first element of arguments is taken as the program name and not as an option.
    parser.process(arguments);

    ChipOptions options;
    options.startInBootloader = parser.isSet("bootloader");
    options.checksumMode = parser.isSet("checksum");
    options.pace = parser.isSet("pace");
    options.bootOnReopen = parser.isSet("boot-on-reopen");
    // Empty when the option is not given, which Chip::finishImage() takes as a sign to write no
    // file.
    options.imageOut = parser.value("image-out");
    // This and the next switch may both be set; readyNoise() then picks Both.
    options.faults.pChars = parser.isSet("p-chars");
    options.faults.garbage = parser.isSet("garbage");
    options.faults.silent = parser.isSet("silent");
    options.faults.silentAfterSwitch = parser.isSet("silent-after-switch");
    options.faults.canAtStart = parser.isSet("can-at-start");
    if (parser.isSet("cancel-after-switch"))
        options.faults.switchAnswer = FaultPlan::SwitchAnswer::Cancel;
    // Tested second, so the checksum request wins when both switch answers are asked for. With
    // neither, switchAnswer keeps its initial value.
    if (parser.isSet("checksum-after-switch"))
        options.faults.switchAnswer = FaultPlan::SwitchAnswer::ChecksumRequest;
    options.romStage = parser.isSet("rom-stage");
    options.bootAfterTransfer = parser.isSet("boot-after-transfer");
    options.faults.eraseNeverEnds = parser.isSet("erase-never-ends");
    options.faults.noMacReply = parser.isSet("no-mac-reply");
    options.faults.ignoreEsc = parser.isSet("ignore-esc");
    options.faults.secbootEraseFails = parser.isSet("secboot-erase-fails");
    options.faults.vanishDuringErase = parser.isSet("vanish-during-erase");
    options.xmodemOnly = parser.isSet("xmodem-only");

    const auto baud = positiveNumber(parser, "console-baud", error);
    const auto interval = positiveNumber(parser, "console-interval", error);
    const auto ready = positiveNumber(parser, "ready-interval", error);
    const auto escWindow = positiveNumber(parser, "esc-window", error);
    // The only time in this group that may be zero; the erase then ends as soon as the chip next
    // handles its timers.
    const auto eraseTime = seconds(parser, "erase-seconds", error);
    const auto restartDelay = positiveNumber(parser, "boot-after-transfer-ms", error);
    // All six have been read by now, so with several bad values the last message written is the
    // one kept: a zero for both console-baud and esc-window is reported as an error in esc-window.
    if (!baud || !interval || !ready || !escWindow || !eraseTime || !restartDelay)
        return std::nullopt;
    options.bootAfterTransferDelay = std::chrono::milliseconds(*restartDelay);
    options.consoleBaud = quint32(*baud);
    options.consoleInterval = std::chrono::milliseconds(*interval);
    options.readyInterval = std::chrono::milliseconds(*ready);
    options.escWindow = std::chrono::milliseconds(*escWindow);
    options.eraseTime = *eraseTime;
    // Comes after the return above, so a bad line setting cannot overwrite the message of an
    // earlier group.
    const auto line = lineFaults(parser, error);
    if (!line)
        return std::nullopt;
    options.line = *line;

    // Handles options whose absence has a meaning of its own. When the option is not given it
    // returns true and leaves the target untouched, so false means only that a given value was
    // bad.
    const auto optionalNumber = [&](const char* name, auto& target) {
        if (!parser.isSet(name))
            return true;
        const auto value = positiveNumber(parser, name, error);
        // decltype(target) is a reference to an optional; decay_t strips the reference so that
        // value_type can name the type inside, which lets one lambda serve targets of different
        // types.
        if (value)
            target = static_cast<typename std::decay_t<decltype(target)>::value_type>(*value);
        return value.has_value();
    };
    // Here || stops at the first failure, so later options are not read and the first message is
    // kept, unlike in the groups above.
    if (!optionalNumber("console-flood", options.consoleFlood) ||
        !optionalNumber("nak-forever", options.faults.nakForever) ||
        !optionalNumber("vanish-at-block", options.faults.vanishAtBlock))
        return std::nullopt;

    // Needs no isSet(), because blockList() turns a missing value into an empty set.
    const auto naks = blockList(parser.value("nak-blocks"), error);
    if (!naks)
        return std::nullopt;
    options.faults.nakOnce = *naks;
    const auto mac = macAddress(parser, error);
    if (!mac)
        return std::nullopt;
    options.mac = *mac;
    return options;
}
