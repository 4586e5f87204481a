#include "options/CommandLine.h"

#include "Diagnostics.h"
#include "options/NearMiss.h"

#include <cstdio>

namespace {
QString& usageCommand() {
    static QString command = QStringLiteral("tarnwell-cli");
    return command;
}

// "Console speed." with its default 115200 reads "Console speed (default: 115200)."; a help text
// that already speaks of its default keeps its own words.
QCommandLineOption withDefaultShown(QCommandLineOption option) {
    const QStringList defaults = option.defaultValues();
    QString text = option.description();
    if (defaults.isEmpty() || defaults.constFirst().isEmpty() || text.contains("default"))
        return option;
    const bool sentence = text.endsWith(QLatin1Char('.'));
    if (sentence)
        text.chop(1);
    text += QStringLiteral(" (default: %1)").arg(defaults.join(", "));
    option.setDescription(sentence ? text + QLatin1Char('.') : text);
    return option;
}

// Qt's error text; for one unknown option, the one meant when one is near.
QString unknownOptionText(const QCommandLineParser& parser,
                          const QList<QCommandLineOption>& options) {
    const QStringList unknown = parser.unknownOptionNames();
    if (unknown.size() != 1 || unknown.constFirst().size() < 2)
        return parser.errorText();
    QStringList known;
    for (const QCommandLineOption& option : options)
        for (const QString& name : option.names())
            if (name.size() > 1)
                known << name;
    const auto meant = NearMiss::closest(unknown.constFirst(), known);
    if (!meant)
        return parser.errorText();
    return QStringLiteral("unknown option '--%1'; did you mean '--%2'?")
        .arg(unknown.constFirst(), *meant);
}
} // namespace

int CommandLine::usageError(const QString& message) {
    std::fprintf(stderr, "tarnwell-cli: %s\nRun '%s --help' for usage.\n", qPrintable(message),
                 qPrintable(usageCommand()));
    return kUsageErrorStatus;
}

void CommandLine::setUsageCommand(const QString& command) {
    usageCommand() = command;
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

std::optional<int> CommandLine::parse(QCommandLineParser& parser, QList<QCommandLineOption> options,
                                      const QStringList& arguments) {
    options += commonOptions();
    for (QCommandLineOption& option : options)
        option = withDefaultShown(option);
    parser.addOptions(options);
    if (!parser.parse(arguments))
        return usageError(unknownOptionText(parser, options));
    if (parser.isSet("help")) {
        // The usage line names the program; show it with its command.
        const QString help = parser.helpText().replace(QCoreApplication::arguments().constFirst(),
                                                       arguments.constFirst());
        std::fputs(qPrintable(help), stdout);
        return 0;
    }
    if (parser.isSet("verbose"))
        showDiagnostics(true, stderr);
    return std::nullopt;
}
