#include "PlindorWindow.h"
#include "SettingsLocation.h"
#include "Translation.h"
#include "Version.h"

#include <QApplication>
#include <QLocale>
#include <QScreen>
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
    "\n"
    "Qt's own options (-platform, -style, -reverse, ...) are taken as well.\n"
    "Settings: w800.ini in the working directory; started in the home folder, or in a folder\n"
    "that cannot be written, without a w800.ini there: ~/.config/tarnwell/w800.ini.\n"
    "The command-line flasher is tarnwell-cli (tarnwell-cli --help).\n";

bool asks(int argc, char* argv[], std::initializer_list<const char*> options) {
    for (int i = 1; i < argc; ++i) {
        for (const char* option : options) {
            if (std::strcmp(argv[i], option) == 0)
                return true;
        }
    }
    return false;
}
} // namespace

int main(int argc, char* argv[]) {
    // Answered before QApplication exists, which would need a display.
    if (asks(argc, argv, {"-h", "--help"})) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("tarnwell %s\n", kTarnwellVersion);
        return 0;
    }
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("cleanlooks"));
    WindowDependencies dependencies;
    dependencies.settingsFile = systemSettingsFile();
    const Translation translation(Translation::readChoice(dependencies.settingsFile),
                                  QLocale::system().uiLanguages());
    PlindorWindow window(std::move(dependencies));
    // The form's size, unless the screen is smaller (a small screen, a large scale factor).
    window.resize(window.size().boundedTo(window.screen()->availableGeometry().size()));
    window.show();
    return app.exec();
}
