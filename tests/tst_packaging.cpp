// What the package installs agrees with the programs: one version everywhere, a manual page that
// documents every option of tarnwell-cli, and theme icons that are the window icon's own images.
#include "FakePortWindow.h"
#include "TestFiles.h"
#include "Version.h"
#include "window/DeskWindow.h"

#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The long options a command's --help lists, e.g. "sync-timeout"; a wrapped description line
// starting with one is not an option.
QStringList longOptions(const QString& help) {
    QStringList options;
    const QString section = help.mid(help.indexOf("Options:"));
    static const QRegularExpression option(QStringLiteral("^  (?:-\\w, )?--([\\w-]+)"),
                                           QRegularExpression::MultilineOption);
    for (const auto& match : option.globalMatch(section))
        options << match.captured(1);
    return options;
}

QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return QStringLiteral("failed: ") + process.readAllStandardError();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The commands `tarnwell-cli --help` lists, e.g. "gain".
QStringList toolHelpCommands() {
    QStringList commands;
    static const QRegularExpression command(QStringLiteral("^  (\\w+) "),
                                            QRegularExpression::MultilineOption);
    for (const auto& match : command.globalMatch(run(CLI_PATH, {"--help"})))
        commands << match.captured(1);
    return commands;
}

struct ListedCommand {
    QString name;        // e.g. "gain read"
    QStringList options; // long options without their dashes
};

// Each command that runs with its long options, from the tool's own command table: lines
// such as "gain read: --port --console-baud ...".
QList<ListedCommand> listedCommands() {
    QList<ListedCommand> commands;
    for (const QString& line : run(CLI_PATH, {"--list-options"}).split('\n', Qt::SkipEmptyParts)) {
        QStringList options = line.section(':', 1).split(' ', Qt::SkipEmptyParts);
        commands.append({line.section(':', 0, 0), options.replaceInStrings("--", "")});
    }
    return commands;
}

void addListedCommandRows() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("options");
    for (const ListedCommand& command : listedCommands())
        QTest::newRow(qPrintable(command.name)) << command.name << command.options;
}

// The long options a manual page names, e.g. "sync-timeout" for roff's \-\-sync\-timeout.
QStringList optionsNamedIn(const QString& page) {
    QStringList options;
    static const QRegularExpression option(QStringLiteral(R"(\\-\\-([a-z]+(?:\\-[a-z]+)*))"));
    for (const auto& match : option.globalMatch(page))
        options << match.captured(1).replace(QStringLiteral("\\-"), QStringLiteral("-"));
    options.removeDuplicates();
    return options;
}

// The long options of the window's --help.
QStringList windowHelpOptions() {
    QProcess process;
    process.start(TARNWELL_PATH, {"--help"});
    if (!process.waitForFinished(10000))
        return {};
    return longOptions(QString::fromUtf8(process.readAllStandardOutput()));
}

// The 32-bit image of that size in the window icon.
QImage iconImage(int size) {
    QImageReader reader(QStringLiteral(":/icons/logo.ico"));
    for (int i = 0; i < reader.imageCount(); ++i) {
        QImage image;
        if (reader.jumpToImage(i) && reader.read(&image) && image.width() == size &&
            image.text(QStringLiteral("_q_icoOrigDepth")).toInt() == 32)
            return image;
    }
    return {};
}
} // namespace

class TestPackaging : public QObject {
    Q_OBJECT
private slots:
    void versions_data();
    void versions();
    void windowTitle();
    void everyCommandListed();
    void listedOptionsAreTheHelps_data();
    void listedOptionsAreTheHelps();
    void windowHelp_data();
    void windowHelp();
    void manualPageOptions_data();
    void manualPageOptions();
    void manualPagesNameNoOtherOption_data();
    void manualPagesNameNoOtherOption();
    void windowManualPageOptions();
    void themeIcons_data();
    void themeIcons();
};

void TestPackaging::versions_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("name");
    QTest::newRow("tarnwell-cli") << CLI_PATH << "tarnwell-cli";
    QTest::newRow("tarnwell") << TARNWELL_PATH << "tarnwell";
}

void TestPackaging::versions() {
    QFETCH(QString, program);
    QFETCH(QString, name);
    QCOMPARE(run(program, {"--version"}), QStringLiteral("%1 %2\n").arg(name, kTarnwellVersion));
}

void TestPackaging::windowTitle() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir::setCurrent(dir.path()));
    const auto window = makeWindow(QStringList{});
    QCOMPARE(window->windowTitle(), QStringLiteral("W800 Tarnwell V%1").arg(kTarnwellVersion));
}

// The option listing covers the tool's commands, each of them or its sub-commands.
void TestPackaging::everyCommandListed() {
    QStringList listed;
    for (const ListedCommand& command : listedCommands()) {
        if (const QString first = command.name.section(' ', 0, 0); !listed.contains(first))
            listed << first;
    }
    QCOMPARE(listed, toolHelpCommands());
}

void TestPackaging::listedOptionsAreTheHelps_data() {
    addListedCommandRows();
}

void TestPackaging::listedOptionsAreTheHelps() {
    QFETCH(QString, command);
    QFETCH(QStringList, options);
    QCOMPARE(longOptions(run(CLI_PATH, command.split(' ') << QStringLiteral("--help"))), options);
}

void TestPackaging::windowHelp_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("--help") << QStringList{"--help"};
    QTest::newRow("-h") << QStringList{"-h"};
    QTest::newRow("after a Qt option") << QStringList{"-platform", "xcb", "--help"};
}

// Answered without a display: the window is never built.
void TestPackaging::windowHelp() {
    QFETCH(QStringList, arguments);
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(name);
    process.setProcessEnvironment(environment);
    process.start(TARNWELL_PATH, arguments);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    const QString help = QString::fromUtf8(process.readAllStandardOutput());
    QVERIFY2(help.startsWith("Usage: tarnwell "), qPrintable(help));
    QCOMPARE(longOptions(help),
             QStringList({"help", "version", "station", "start", "unlock", "verbose"}));
    QCOMPARE(process.readAllStandardError(), QByteArray());
}

void TestPackaging::manualPageOptions_data() {
    addListedCommandRows();
}

void TestPackaging::manualPageOptions() {
    QFETCH(QString, command);
    QFETCH(QStringList, options);
    const QString page = QString::fromUtf8(readFile(MANUAL_PAGE));
    QVERIFY(!page.isEmpty());
    QVERIFY2(page.contains(QStringLiteral("\n.B %1\n").arg(command)), "command not described");
    QVERIFY(options.contains("help"));
    for (const QString& option : options) {
        // Whole options only: "--gain-backup" must not stand in for "--gain".
        const QRegularExpression roff(
            QStringLiteral("\\\\-\\\\-%1(?![\\w\\\\])").arg(QString(option).replace('-', "\\\\-")));
        QVERIFY2(page.contains(roff), qPrintable("--" + option + " is not in the manual page"));
    }
}

void TestPackaging::manualPagesNameNoOtherOption_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("options");
    QStringList cli{"version"};
    for (const ListedCommand& command : listedCommands())
        cli += command.options;
    QTest::newRow("tarnwell-cli") << MANUAL_PAGE << cli;
    QTest::newRow("tarnwell") << WINDOW_MANUAL_PAGE << windowHelpOptions();
}

// An option the manual page describes is one the program takes: none renamed or removed
// behind the page's back.
void TestPackaging::manualPagesNameNoOtherOption() {
    QFETCH(QString, page);
    QFETCH(QStringList, options);
    QVERIFY(options.size() > 3);
    const QStringList named = optionsNamedIn(QString::fromUtf8(readFile(page)));
    QVERIFY(!named.isEmpty());
    for (const QString& option : named)
        QVERIFY2(options.contains(option),
                 qPrintable("--" + option + " is in the manual page, not in any --help"));
}

void TestPackaging::windowManualPageOptions() {
    const QStringList named = optionsNamedIn(QString::fromUtf8(readFile(WINDOW_MANUAL_PAGE)));
    const QStringList options = windowHelpOptions();
    QVERIFY(!options.isEmpty());
    for (const QString& option : options)
        QVERIFY2(named.contains(option), qPrintable("--" + option + " is not in tarnwell.1"));
}

void TestPackaging::themeIcons_data() {
    QTest::addColumn<int>("size");
    for (int size : {16, 24, 32, 48, 64, 256})
        QTest::newRow(qPrintable(QString::number(size))) << size;
}

void TestPackaging::themeIcons() {
    QFETCH(int, size);
    const QImage themed(QStringLiteral(ICON_DIR "/%1.png").arg(size));
    const QImage original = iconImage(size);
    QVERIFY(!original.isNull());
    QCOMPARE(themed.size(), QSize(size, size));
    // The ICO reader gives premultiplied pixels; compared straight, rounding would differ.
    QCOMPARE(themed.convertToFormat(QImage::Format_ARGB32_Premultiplied),
             original.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

QTEST_MAIN(TestPackaging)
#include "tst_packaging.moc"
