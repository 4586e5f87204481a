// Download speed: a 1 MiB image into the simulated chip paced at 2,000,000 baud, against the
// line-rate bound 1 MiB x 1029/1024 x 10 bits / 2,000,000 baud = 5.27 s (goal: ratio <= 1.05);
// then the same unpaced, in blocks per second.
#include "ChipSim.h"
#include "TestFiles.h"
#include "operations/DownloadChoice.h"
#include "worker/SerialWorker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

using namespace std::chrono_literals;

namespace {
constexpr qint64 kImageBytes = 1024 * 1024;
constexpr double kBaud = 2000000;
constexpr double kBlockBits = 1029 * 10;

struct Run {
    double seconds = 0; // first block on the line to EOT acknowledged
    bool ok = false;
};

// Times the transfer as the chip sees it: from its report of the first block to its report
// of the end of transmission, plus the first block's own time on the line.
Run download(const QString& image, bool paced) {
    ChipSim chip;
    QStringList args{"--bootloader"};
    if (paced)
        args << "--pace";
    if (!chip.start(args))
        return {};
    SerialWorker worker;
    bool finished = false;
    QObject::connect(
        &worker, &SerialWorker::procedureFinished, &worker, [&finished] { finished = true; },
        Qt::DirectConnection);
    worker.requestOpen(chip.portName(), 115200);
    while (worker.state() != Worker::State::Open)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    worker.requestRun(chip.portName(),
                      chooseDownload({image, UpgradeSpeed::Baud2000000, QString(), {}}),
                      {115200, true});
    QElapsedTimer clock;
    clock.start();
    Run run;
    run.ok = chip.waitForEvent("xmodem ", 120s);
    const qint64 firstBlockMs = clock.elapsed();
    run.ok = run.ok && chip.waitForEvent("image ", 120s);
    const qint64 endMs = clock.elapsed();
    while (!finished && clock.elapsed() < 130000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double firstBlockOnLine = paced ? kBlockBits / kBaud : 0;
    run.seconds = double(endMs - firstBlockMs) / 1000 + firstBlockOnLine;
    return run;
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString image = dir.filePath("image.bin");
    if (!writeFile(image, randomImage(kImageBytes)))
        return 1;

    const double blocks = double(kImageBytes) / 1024;
    const double bound = blocks * kBlockBits / kBaud;
    const Run paced = download(image, true);
    if (!paced.ok)
        return 1;
    std::printf("paced at 2000000 baud: 1 MiB in %.3f s; line-rate bound %.3f s; ratio %.3f "
                "(goal <= 1.05)\n",
                paced.seconds, bound, paced.seconds / bound);
    const Run unpaced = download(image, false);
    if (!unpaced.ok)
        return 1;
    std::printf("unpaced: 1 MiB in %.3f s: %.0f blocks/s\n", unpaced.seconds,
                blocks / unpaced.seconds);
    return 0;
}
