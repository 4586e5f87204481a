/*
 * Declares the options that shape a console session and turns the parsed command line into one
 * ConsoleSettings. The read goes value by value and stops at the first one refused, so a caller
 * gets either complete settings or a single usage error. The option list also drives the check for
 * whether the user gave any console option, so a new entry counts there at once, but it reaches
 * the settings only when the read is extended too.
 */
#include "options/ConsoleOptions.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace {
std::optional<QByteArray> lineEnd(const QString& name) {
    // The lookup is case-sensitive: "crlf" gives the two bytes CR LF, while "CRLF" is not found
    // and ends as a usage error in read.
    static const QHash<QString, QByteArray> ends{{"cr", "\r"}, {"lf", "\n"}, {"crlf", "\r\n"}};
    const auto found = ends.constFind(name);
    return found == ends.constEnd() ? std::nullopt : std::optional<QByteArray>(*found);
}

// The longest --exit-after: about eleven days.
constexpr double kMaxSeconds = 1e6;

// Seconds with an optional fraction, kept to the millisecond; why not, as a usage error.
Parsed<std::chrono::milliseconds> seconds(const QString& text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    // toDouble takes "nan", which no comparison refuses.
    if (ok && std::isnan(value))
        return UsageError{QString("invalid --exit-after '%1': not a number of seconds").arg(text)};
    // This also refuses text that is no number, and "-inf". "inf" parses and passes here, then
    // fails the upper limit below.
    if (!ok || value <= 0)
        return UsageError{QString("invalid --exit-after '%1'; give seconds above 0").arg(text)};
    if (value > kMaxSeconds)
        return UsageError{QString("invalid --exit-after '%1': at most %2 seconds")
                              .arg(text)
                              .arg(kMaxSeconds, 0, 'f', 0)};
    // Rounds to the nearest millisecond: "2.3456" becomes 2346 ms. The limit above keeps the
    // product at 1e9 or less, so it cannot overflow the count.
    return std::chrono::milliseconds(qRound64(value * 1000));
}
} // namespace

QList<QCommandLineOption> ConsoleOptions::options() {
    // Only eol has a default; the other values read as empty text when their option is not given.
    return {
        {"eol", "Sent for Enter and for each line end of piped input.", "cr|lf|crlf", "crlf"},
        {"until", "End (exit 0) as soon as the console has shown TEXT.", "TEXT"},
        {"exit-after",
         "End after SECONDS (fractions allowed); exit 1 if --until was given and not seen.",
         "SECONDS"},
        {"timestamps", "Start each console line with the local time to the millisecond."},
        {"hex", "Show the bytes as a hex dump (offset, 16 bytes, ASCII column)."},
        {"raw", "Show the bytes as they came: nothing decoded or dropped, CR kept."},
        {"reconnect", "When the port vanishes, wait for it to come back and go on."},
        {"log", "Also append what is shown of the console to FILE.", "FILE"},
        {"raw-log", "Also append every byte the chip sent, as read, to FILE.", "FILE"},
    };
}

bool ConsoleOptions::anySet(const QCommandLineParser& parser) {
    const QList<QCommandLineOption> all = options();
    // isSet is true only for what the user typed, so the default of --eol does not count as given.
    return std::any_of(all.cbegin(), all.cend(), [&](const QCommandLineOption& option) {
        return parser.isSet(option.names().constFirst());
    });
}

Parsed<ConsoleSettings> ConsoleOptions::read(const QCommandLineParser& parser) {
    ConsoleSettings settings;
    const auto eol = lineEnd(parser.value("eol"));
    if (!eol)
        return UsageError{
            QString("unknown line end '%1'; use cr, lf or crlf").arg(parser.value("eol"))};
    settings.eol = *eol;
    // An empty `until` means the console waits for no text, so an explicit --until "" is refused
    // here rather than read as if the option were absent.
    if (parser.isSet("until") && parser.value("until").isEmpty())
        return UsageError{QStringLiteral("--until needs a text to wait for")};
    settings.until = parser.value("until");
    if (parser.isSet("exit-after")) {
        const auto exitAfter = seconds(parser.value("exit-after"));
        if (!exitAfter)
            return UsageError{exitAfter.error()};
        // Without --exit-after this stays unset, which is distinct from any duration.
        settings.exitAfter = *exitAfter;
    }
    settings.timestamps = parser.isSet("timestamps");
    settings.hex = parser.isSet("hex");
    settings.raw = parser.isSet("raw");
    // Checked once the three flags are filled in, because the conflict is between options and not
    // within one value.
    if (settings.raw && (settings.hex || settings.timestamps))
        return UsageError{QStringLiteral(
            "--raw shows the bytes as they came; it cannot go with --hex or --timestamps")};
    settings.reconnect = parser.isSet("reconnect");
    settings.logPath = parser.value("log");
    settings.rawLogPath = parser.value("raw-log");
    return settings;
}
