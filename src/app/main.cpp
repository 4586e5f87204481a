#include "PlindorWindow.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("cleanlooks"));
    PlindorWindow window;
    window.show();
    return app.exec();
}
