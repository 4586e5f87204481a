#include "options/CommandLine.h"

#include "Diagnostics.h"

#include <QLoggingCategory>
#include <cstdio>

int CommandLine::usageError(const QString& message) {
    std::fprintf(stderr, "tarnwell-cli: %s\nRun 'tarnwell-cli --help' for usage.\n",
                 qPrintable(message));
    return kUsageErrorStatus;
}

void CommandLine::printNote(const QString& text) {
    std::fputs(qPrintable(text.trimmed() + QLatin1Char('\n')), stderr);
}

std::optional<int> CommandLine::positiveNumber(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok && value > 0 ? std::optional<int>(value) : std::nullopt;
}

QList<QCommandLineOption> CommandLine::commonOptions() {
    // Qt's own help pair, declared here rather than by addHelpOption() so the option listing
    // sees it; only --help is acted on, as before.
    return {
        {{"h", "help"}, "Displays help on commandline options."},
        {"help-all", "Displays help including Qt specific options."},
        {{"v", "verbose"}, "Print the worker's diagnostic lines on standard error."},
    };
}

std::optional<int> CommandLine::parse(QCommandLineParser& parser, const QStringList& arguments) {
    parser.addOptions(commonOptions());
    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    if (parser.isSet("help")) {
        // The usage line names the program; show it with its command.
        const QString help = parser.helpText().replace(QCoreApplication::arguments().constFirst(),
                                                       arguments.constFirst());
        std::fputs(qPrintable(help), stdout);
        return 0;
    }
    if (parser.isSet("verbose")) {
        QLoggingCategory::setFilterRules(QStringLiteral("tarnwell.*=true\nxmodem.*.info=true"));
        setDiagnosticStream(stderr);
    }
    return std::nullopt;
}
