// A board on another machine: 1 MiB paced at 2,000,000 baud into the simulated chip, through a
// local pseudo-terminal and through ser2net's RFC 2217 on loopback, in one run (goal: remote
// <= 1.10x local). Then through a relay that holds every chunk 1 ms in each direction: XMODEM
// waits for each block's answer, so the floor is the local time + blocks x 2 ms (goal: <= 1.05x
// that floor). Also the flasher's CPU per board, remote against local, and ser2net's own.
#include "ChipSim.h"
#include "DelayRelay.h"
#include "Ser2Net.h"
#include "TestFiles.h"
#include "operations/DownloadChoice.h"
#include "worker/SerialWorker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {
constexpr qint64 kImageBytes = 1024 * 1024;
constexpr double kBlocks = double(kImageBytes) / 1024;
constexpr auto kHold = 1ms;

struct Run {
    double seconds = 0;    // first block to EOT, as the chip reports them
    double cpuSeconds = 0; // this process's, the whole run
    double serverCpuSeconds = 0;
    long long relayChunks = 0;
    double relayLateMs = 0; // mean, past each chunk's hold
    bool ok = false;
};

double ownCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// utime + stime of another process, from /proc.
double processCpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) /
                                    double(::sysconf(_SC_CLK_TCK))
                              : 0;
}

enum class Path { Local, Rfc2217, Rfc2217Delayed };

Run download(const QString& image, Path path) {
    ChipSim chip;
    Ser2Net server;
    if (!chip.start({"--bootloader", "--pace"}))
        return {};
    QString port = chip.portName();
    std::unique_ptr<DelayRelay> relay;
    if (path != Path::Local) {
        if (!server.start(chip.portName())) {
            std::fprintf(stderr, "%s\n", qPrintable(server.error()));
            return {};
        }
        port = server.rfc2217Url();
    }
    if (path == Path::Rfc2217Delayed) {
        relay = std::make_unique<DelayRelay>(server.rfc2217Port(), kHold);
        port = QStringLiteral("rfc2217://127.0.0.1:%1").arg(relay->port());
    }
    const double cpuBefore = ownCpuSeconds();
    const double serverBefore = processCpuSeconds(server.processId());
    SerialWorker worker;
    bool finished = false;
    QObject::connect(
        &worker, &SerialWorker::procedureFinished, &worker, [&finished] { finished = true; },
        Qt::DirectConnection);
    worker.requestRun(port, chooseDownload({image, UpgradeSpeed::Baud2000000, QString(), {}}),
                      {115200, false});
    QElapsedTimer clock;
    clock.start();
    Run run;
    run.ok = chip.waitForEvent("xmodem ", 120s);
    const qint64 firstBlockMs = clock.elapsed();
    run.ok = run.ok && chip.waitForEvent("image ", 120s);
    const qint64 endMs = clock.elapsed();
    while (!finished && clock.elapsed() < 130000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    run.seconds = double(endMs - firstBlockMs) / 1000;
    run.cpuSeconds = ownCpuSeconds() - cpuBefore;
    run.serverCpuSeconds = processCpuSeconds(server.processId()) - serverBefore;
    if (relay) {
        run.relayChunks = relay->chunks();
        run.relayLateMs = double(relay->meanLateness().count()) / 1000;
    }
    return run;
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (const QString reason = Ser2Net::missingReason(); !reason.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(reason));
        return 1;
    }
    QTemporaryDir dir;
    const QString image = dir.filePath("image.bin");
    if (!writeFile(image, randomImage(kImageBytes)))
        return 1;

    const Run local = download(image, Path::Local);
    const Run remote = download(image, Path::Rfc2217);
    const Run delayed = download(image, Path::Rfc2217Delayed);
    if (!local.ok || !remote.ok || !delayed.ok)
        return 1;
    std::printf("1 MiB paced at 2000000 baud: local pty %.3f s, RFC 2217 through ser2net %.3f s; "
                "ratio %.3f (goal <= 1.10)\n",
                local.seconds, remote.seconds, remote.seconds / local.seconds);
    const double floor = local.seconds + kBlocks * 2 * double(kHold.count()) / 1000;
    std::printf("through a relay holding each chunk 1 ms each way: %.3f s; floor (local + %d "
                "blocks x 2 ms) %.3f s; ratio %.3f (goal <= 1.05)\n",
                delayed.seconds, int(kBlocks), floor, delayed.seconds / floor);
    // What the relay itself costs each block: at least its two holds, or it does not delay as
    // the floor assumes.
    std::printf("relay cost per block against RFC 2217 without it: %.3f ms (holds 2 x %d ms)\n",
                (delayed.seconds - remote.seconds) * 1000 / kBlocks, int(kHold.count()));
    std::printf("relay: %lld chunks, each released %.3f ms after its hold on average\n",
                delayed.relayChunks, delayed.relayLateMs);
    std::printf("CPU per board: local %.3f s, remote %.3f s (%.2fx); ser2net %.3f s\n",
                local.cpuSeconds, remote.cpuSeconds, remote.cpuSeconds / local.cpuSeconds,
                remote.serverCpuSeconds);
    return 0;
}
