// The production view with N simulated chips (default 16) paced at 2,000,000 baud, each taking
// a 1 MiB image at once. Prints the longest stall of the window's event loop (goal under
// 100 ms), the window thread's CPU seconds per board and the whole process's (the boards'
// workers included). Run it on the offscreen platform or under Xvfb.
#include "ChipSim.h"
#include "StallMeter.h"
#include "TestFiles.h"
#include "settings/SettingsFile.h"
#include "station/StationTile.h"
#include "station/StationView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <vector>

namespace {
double cpuSeconds(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int boards = argc > 1 ? std::max(1, atoi(argv[1])) : 16;
    QTemporaryDir dir;
    const QString image = dir.filePath("firmware.img");
    writeFile(image, randomImage(1024 * 1024));
    QDir(dir.path()).mkdir("boards");
    std::vector<std::unique_ptr<ChipSim>> chips;
    QStringList ports;
    for (int board = 1; board <= boards; ++board) {
        chips.push_back(std::make_unique<ChipSim>());
        if (!chips.back()->start({"--bootloader", "--pace"})) {
            std::fprintf(stderr, "chip %d: %s\n", board, qPrintable(chips.back()->errorString()));
            return 1;
        }
        ports.append(dir.filePath(QStringLiteral("boards/board%1").arg(board, 2, 10, QChar('0'))));
        QFile::link(chips.back()->portName(), ports.back());
    }
    writeFile(
        dir.filePath("w800.ini"),
        QStringLiteral("[station]\nPorts=%1/boards/board*\nImage=%2\nUpgradeBaudRate=2000000\n")
            .arg(dir.path(), image)
            .toUtf8());
    SettingsFile settings(dir.filePath("w800.ini"));
    StationView view(settings);
    view.resize(1280, 800);
    view.show();
    // The first paint loads the fonts, a stall of its own before any board: left out.
    QEventLoop settle;
    QTimer::singleShot(1000, &settle, &QEventLoop::quit);
    settle.exec();

    const double threadBefore = cpuSeconds(RUSAGE_THREAD);
    const double processBefore = cpuSeconds(RUSAGE_SELF);
    QElapsedTimer wall;
    wall.start();
    StallMeter stalls;
    view.start();
    int passed = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        passed = 0;
        int settled = 0;
        for (const QString& port : ports) {
            const StationTile* tile = view.tile(QFileInfo(port).absoluteFilePath());
            if (!tile || !tile->isSettled())
                continue;
            ++settled;
            passed += tile->state() == StationTile::State::Passed ? 1 : 0;
        }
        if (settled == boards || wall.elapsed() > 300'000)
            app.quit();
    });
    poll.start(50);
    app.exec();
    const double seconds = double(wall.elapsed()) / 1000;
    const double thread = cpuSeconds(RUSAGE_THREAD) - threadBefore;
    const double process = cpuSeconds(RUSAGE_SELF) - processBefore;
    view.stop();
    std::printf("%d boards, %d passed, %.2f s\n", boards, passed, seconds);
    std::printf("longest event-loop stall: %lld ms (goal < 100), ended %.1f s after Start, "
                "%.0f ms of it the window thread's own work\n",
                stalls.longestMs(), double(stalls.longestEndMs()) / 1000, stalls.longestCpuMs());
    std::printf("window thread CPU: %.3f s per board; whole process: %.3f s per board\n",
                thread / boards, process / boards);
    return passed == boards ? 0 : 1;
}
