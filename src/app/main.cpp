#include "PlindorWindow.h"
#include "Translation.h"
#include "Version.h"
#include "const.h"

#include <QApplication>
#include <QLocale>
#include <cstdio>
#include <cstring>

int main(int argc, char* argv[]) {
    // Answered before QApplication exists, which would need a display.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("tarnwell %s\n", kTarnwellVersion);
        return 0;
    }
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("cleanlooks"));
    const Translation translation(Translation::readChoice(config), QLocale::system().uiLanguages());
    PlindorWindow window;
    window.show();
    return app.exec();
}
