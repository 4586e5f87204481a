// The recorder's cost: a 1 MiB image into the simulated chip with the line traced and without,
// paced at 2,000,000 baud (the real case) and unpaced (the recorder's worst case: nothing but
// its own work between blocks). Median of a few runs each, alternated; goal: ratio <= 1.05.
#include "ChipSim.h"
#include "Median.h"
#include "TestFiles.h"
#include "link/TracingLine.h"
#include "operations/DownloadChoice.h"
#include "worker/SerialWorker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace std::chrono_literals;

namespace {
constexpr qint64 kImageBytes = 1024 * 1024;
constexpr int kRuns = 3;

// Seconds from the chip's first block to its end of transmission; negative on failure.
double download(const QString& image, bool paced, const QString& tracePath) {
    ChipSim chip;
    QStringList args{"--bootloader"};
    if (paced)
        args << "--pace";
    if (!chip.start(args))
        return -1;
    WorkerOptions options;
    if (!tracePath.isEmpty())
        options.lineFactory =
            TracingLine::factory(options.lineFactory, std::make_shared<TraceRecorder>(tracePath));
    SerialWorker worker(options);
    bool finished = false;
    QObject::connect(
        &worker, &SerialWorker::procedureFinished, &worker, [&finished] { finished = true; },
        Qt::DirectConnection);
    worker.requestRun(chip.portName(),
                      chooseDownload({image, UpgradeSpeed::Baud2000000, QString(), {}}), {});
    QElapsedTimer clock;
    clock.start();
    if (!chip.waitForEvent("xmodem ", 120s))
        return -1;
    const qint64 firstBlockMs = clock.elapsed();
    if (!chip.waitForEvent("image ", 120s))
        return -1;
    const qint64 endMs = clock.elapsed();
    while (!finished && clock.elapsed() < 130000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return double(endMs - firstBlockMs) / 1000;
}

bool compare(const QString& image, bool paced, const QString& tracePath) {
    std::vector<double> off;
    std::vector<double> on;
    for (int run = 0; run < kRuns; ++run) {
        off.push_back(download(image, paced, QString()));
        on.push_back(download(image, paced, tracePath));
    }
    if (*std::min_element(off.begin(), off.end()) < 0 ||
        *std::min_element(on.begin(), on.end()) < 0)
        return false;
    const double ratio = median(on) / median(off);
    std::printf("%s: trace off %.3f s, on %.3f s (median of %d); ratio %.3f (goal <= 1.05); "
                "trace %.1f MiB\n",
                paced ? "paced at 2000000 baud" : "unpaced", median(off), median(on), kRuns, ratio,
                double(QFileInfo(tracePath).size()) / (1024 * 1024));
    return true;
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString image = dir.filePath("image.bin");
    if (!writeFile(image, randomImage(kImageBytes)))
        return 1;
    const QString trace = dir.filePath("line.trace");
    return compare(image, true, trace) && compare(image, false, trace) ? 0 : 1;
}
