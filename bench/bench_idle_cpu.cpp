// Idle cost: the window left open with the port closed, and with an open but silent port, for
// a number of seconds each (default 60), in CPU seconds of the whole process (goal: < 0.1 s).
#include "PtyPair.h"
#include "ui_MainWindow.h"
#include "window/DeskWindow.h"

#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <sys/resource.h>

namespace {
double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return double(t.tv_sec) + t.tv_usec / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The event loop itself, not QTest::qWait, which wakes every few milliseconds on its own.
double idleCpu(int seconds) {
    const double before = processCpuSeconds();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    return processCpuSeconds() - before;
}
} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 60;
    QTemporaryDir folder;
    QDir::setCurrent(folder.path());

    // The real port scan included: it runs every second while the window is open.
    DeskWindow window;
    window.show();
    QTest::qWait(500);
    const double closedCpu = idleCpu(seconds);
    std::printf("port closed:      %.3f CPU s over %d s\n", closedCpu, seconds);

    PtyPair pty;
    window.form()->portCombox->addItem(pty.slavePath());
    window.form()->portCombox->setCurrentText(pty.slavePath());
    window.form()->pushButton_open->click();
    if (!QTest::qWaitFor([&] { return window.form()->pushButton_open->text() == "关闭串口"; })) {
        std::fprintf(stderr, "the pty %s did not open\n", qPrintable(pty.slavePath()));
        return 1;
    }
    QTest::qWait(500);
    const double openCpu = idleCpu(seconds);
    std::printf("open silent port: %.3f CPU s over %d s\n", openCpu, seconds);
    std::printf("goal: each under 0.100 CPU s per 60 s\n");
    return 0;
}
