/*
 * Starts the program: help and version are answered on the terminal, everything else opens either
 * the desk window or, with --station, the production view alone. The program's own options are
 * found by scanning argv, partly before QApplication exists and partly after it has taken Qt's
 * options out. The path of the settings file is determined once and serves the language choice and
 * whichever window opens. An interrupt closes the windows instead of ending the process directly.
 */
#include "Diagnostics.h"
#include "InterruptWatcher.h"
#include "Version.h"
#include "records/RecordsOpener.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsLocation.h"
#include "station/StationView.h"
#include "window/DeskWindow.h"
#include "window/Translation.h"

#include <QApplication>
#include <QLocale>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstring>

namespace {
constexpr const char* kHelp =
    "Usage: tarnwell [Qt options]\n"
    "The window that flashes W800 firmware over a serial port and is its serial console.\n"
    "\n"
    "Options:\n"
    "  -h, --help    print this help and exit\n"
    "  --version     print the version and exit\n"
    "  --station     open the production view alone: the boards of a line, flashed as they\n"
    "                are plugged in, with the [station] settings of w800.ini\n"
    "  --start       with --station, start flashing at once (a kiosk started with the PC)\n"
    "  --unlock      let this window download in a folder whose w800.ini has [station]\n"
    "                Locked=1 (for a technician at a kiosk); its settings stay unwritten\n"
    "  -v, --verbose print the worker's diagnostic lines (each open, the gain table) on\n"
    "                standard output\n"
    "\n"
    "Qt's own options (-platform, -style, -reverse, ...) are taken as well.\n"
    "SIGTERM, like closing the window, stops every board cleanly.\n"
    "Settings: w800.ini in the working directory; started in the home folder, or in a folder\n"
    "that cannot be written, without a w800.ini there: ~/.config/tarnwell/w800.ini.\n"
    "The command-line flasher is tarnwell-cli (tarnwell-cli --help).\n";

// Compares whole arguments, wherever they stand after the program name: "--station" matches,
// "--station=1" does not. An argument that nothing asks for is passed over without a message.
bool asks(int argc, char* argv[], std::initializer_list<const char*> options) {
    for (int i = 1; i < argc; ++i) {
        for (const char* option : options) {
            if (std::strcmp(argv[i], option) == 0)
                return true;
        }
    }
    return false;
}
// The form's size, unless the screen is smaller (a small screen, a large scale factor).
void fitToScreen(QWidget& window) {
    // Width and height are limited separately: a form of 1200 x 900 on a screen with 1366 x 728
    // available becomes 1200 x 728.
    window.resize(window.size().boundedTo(window.screen()->availableGeometry().size()));
}

int runStation(QApplication& app, const QString& settingsFile, bool startAtOnce) {
    // Locals are destroyed in reverse order, so the settings and the records opener outlive the
    // view, which was given the one and whose connection holds a reference to the other.
    SettingsFile settings(settingsFile);
    if (!settings.readProblem().isEmpty())
        std::fprintf(stderr, "Settings not read from %s: %s; the file is left as it is\n",
                     qPrintable(settingsFile), qPrintable(settings.readProblem()));
    RecordsOpener records;
    StationView view(settings);
    QObject::connect(&view, &StationView::recordsWanted,
                     [&records](const StationSettings& station) { records.open(station); });
    fitToScreen(view);
    view.show();
    // The zero timer fires only once exec() runs the event loop, so flashing starts after the view
    // has been shown.
    if (startAtOnce)
        QTimer::singleShot(0, &view, &StationView::start);
    return app.exec();
}
} // namespace

int main(int argc, char* argv[]) {
    // Answered before QApplication exists, which would need a display.
    if (asks(argc, argv, {"-h", "--help"})) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    // Taken only as the sole argument, while help is recognised among others.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("tarnwell %s\n", kTarnwellVersion);
        return 0;
    }
    // The log in the window says what the user needs; a terminal gets the rest on request.
    if (!asks(argc, argv, {"-v", "--verbose"}))
        setDiagnosticStream(nullptr);
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("cleanlooks"));
    WindowDependencies dependencies;
    dependencies.settingsFile = systemSettingsFile();
    dependencies.unlocked = asks(argc, argv, {"--unlock"});
    // Declared ahead of the windows, so it is destroyed after them.
    const Translation translation(Translation::readChoice(dependencies.settingsFile),
                                  QLocale::system().uiLanguages());
    // Closing the windows stops the boards and keeps the settings, as the user closing them.
    InterruptWatcher interrupts;
    QObject::connect(&interrupts, &InterruptWatcher::interrupted, &app,
                     &QApplication::closeAllWindows);
    // --start is looked at only here and has no effect without --station. The production view gets
    // just the settings path; the --unlock flag goes to the desk window alone.
    if (asks(argc, argv, {"--station"}))
        return runStation(app, dependencies.settingsFile, asks(argc, argv, {"--start"}));
    // The dependencies are moved from here on, so nothing below may read them.
    DeskWindow window(std::move(dependencies));
    fitToScreen(window);
    window.show();
    return app.exec();
}
