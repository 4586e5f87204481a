/*
 * Declares the console's command line options and turns their parsed values into ConsoleSettings.
 * options() is the one list: anySet() walks it, and read() looks values up under the same names,
 * so a renamed option must change in both places. read() stops at the first invalid value and
 * returns a usage error in place of the settings.
 */
#include "ConsoleOptions.h"

#include <QHash>
#include <algorithm>

namespace {
std::optional<QByteArray> lineEnd(const QString& name) {
    // The lookup is exact: "CRLF" in capitals is not found and counts as unknown.
    static const QHash<QString, QByteArray> ends{{"cr", "\r"}, {"lf", "\n"}, {"crlf", "\r\n"}};
    const auto found = ends.constFind(name);
    return found == ends.constEnd() ? std::nullopt : std::optional<QByteArray>(*found);
}

// Seconds with an optional fraction, kept to the millisecond.
std::optional<std::chrono::milliseconds> seconds(const QString& text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    // Zero, negative values and text that is no number are refused, as is anything above 1000000
    // seconds, infinity included. "1.5" becomes 1500 ms.
    if (!ok || value <= 0 || value > 1e6)
        return std::nullopt;
    return std::chrono::milliseconds(qRound64(value * 1000));
}
} // namespace

QList<QCommandLineOption> ConsoleOptions::options() {
    return {
        {"eol", "Sent for Enter and for each line end of piped input: cr, lf or crlf.", "END",
         "crlf"},
        {"until", "End (exit 0) as soon as the console has shown TEXT.", "TEXT"},
        {"exit-after",
         "End after SECONDS (fractions allowed); exit 1 if --until was given and not seen.",
         "SECONDS"},
        {"timestamps", "Start each console line with the local time to the millisecond."},
        {"hex", "Show the bytes as a hex dump (offset, 16 bytes, ASCII column)."},
        {"reconnect", "When the port vanishes, wait for it to come back and go on."},
        {"log", "Also append what is shown of the console to FILE.", "FILE"},
        {"raw-log", "Also append every byte the chip sent, as read, to FILE.", "FILE"},
    };
}

// A default does not count as set, so the "crlf" of --eol alone does not make this true. An option
// added to options() is covered without a change here.
bool ConsoleOptions::anySet(const QCommandLineParser& parser) {
    const QList<QCommandLineOption> all = options();
    return std::any_of(all.cbegin(), all.cend(), [&](const QCommandLineOption& option) {
        return parser.isSet(option.names().constFirst());
    });
}

Parsed<ConsoleSettings> ConsoleOptions::read(const QCommandLineParser& parser) {
    ConsoleSettings settings;
    // Checked even when --eol is absent, since the parser then supplies the default "crlf", which
    // passes.
    const auto eol = lineEnd(parser.value("eol"));
    if (!eol)
        return UsageError{
            QString("unknown line end '%1'; use cr, lf or crlf").arg(parser.value("eol"))};
    settings.eol = *eol;
    // An empty text is refused only when the option was given; without it the empty value stands
    // for no text to wait for.
    if (parser.isSet("until") && parser.value("until").isEmpty())
        return UsageError{QStringLiteral("--until needs a text to wait for")};
    settings.until = parser.value("until");
    // Read only when given, so that a missing option is not reported as an invalid number.
    if (parser.isSet("exit-after")) {
        settings.exitAfter = seconds(parser.value("exit-after"));
        if (!settings.exitAfter)
            return UsageError{QString("invalid --exit-after '%1'; give seconds above 0")
                                  .arg(parser.value("exit-after"))};
    }
    settings.timestamps = parser.isSet("timestamps");
    settings.hex = parser.isSet("hex");
    settings.reconnect = parser.isSet("reconnect");
    // Without its option each of the two log paths is an empty string.
    settings.logPath = parser.value("log");
    settings.rawLogPath = parser.value("raw-log");
    return settings;
}
