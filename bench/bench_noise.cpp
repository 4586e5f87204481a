// Transfers over a bad line: a 1 MiB image into the simulated chip paced at 2,000,000 baud, at
// bit error rates 0, 1e-6, 1e-5 and 1e-4 on both directions, by our flasher (through the
// bootloader) and by lrzsz's `sx -k` (XMODEM-1K, the chip a plain XMODEM receiver). Per cell:
// the share of seeded runs whose image the chip received intact (its own SHA-256), the median
// transfer time against the line bound 1 MiB x 1029/1024 x 10 bits / 2,000,000 baud = 5.27 s,
// and how often a sender called a transfer good that was not (must be 0).
//   bench_noise [RUNS [BER...]]   (default: 20 runs of each rate)
#include "ChipSim.h"
#include "Median.h"
#include "TestFiles.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr qint64 kImageBytes = 1024 * 1024;
constexpr double kBaud = 2000000;
constexpr double kBlockBits = 1029 * 10;
constexpr auto kRunLimit = 300s;

enum class Sender { Flasher, Sx };

struct Run {
    bool intact = false;     // the chip's hash is the image's
    bool calledGood = false; // the sender ended with success
    double seconds = NAN;    // first block on the line to the end of the transfer
};

struct Setup {
    QString imagePath;
    QString intactEvent; // the chip's event for the image received intact
    QString sx;
};

QStringList chipArguments(Sender sender, const QString& ber, int seed) {
    const QStringList line{"--pace", "--noise-ber", ber, "--seed", QString::number(seed)};
    if (sender == Sender::Flasher)
        return line + QStringList{"--bootloader"};
    // The plain receiver runs at the speed the flasher switches to.
    return line + QStringList{"--xmodem-only", "--console-baud", QString::number(int(kBaud))};
}

void startSender(QProcess& process, Sender sender, const Setup& setup, const QString& port) {
    if (sender == Sender::Flasher) {
        process.start(QStringLiteral(CLI_PATH),
                      {"flash", "-p", port, "--sync-timeout", "10", "--no-reset", setup.imagePath});
        return;
    }
    process.setStandardInputFile(port);
    process.setStandardOutputFile(port, QIODevice::Append);
    process.start(setup.sx, {"-k", setup.imagePath});
}

// Waits for the chip's event while the sender runs: a sender that gave up ends the wait.
bool awaitWhileSending(ChipSim& chip, QProcess& sender, const QString& event) {
    const QDeadlineTimer deadline(kRunLimit);
    while (!deadline.hasExpired()) {
        if (chip.waitForEvent(event, 100ms))
            return true;
        if (sender.state() == QProcess::NotRunning || sender.waitForFinished(1))
            return chip.waitForEvent(event, 500ms);
    }
    return false;
}

// Times the transfer as the chip sees it, as bench_download does.
Run transfer(Sender sender, const Setup& setup, const QString& ber, int seed) {
    ChipSim chip;
    if (!chip.start(chipArguments(sender, ber, seed)))
        return {};
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    startSender(process, sender, setup, chip.portName());
    QElapsedTimer clock;
    clock.start();
    Run run;
    const bool started = awaitWhileSending(chip, process, "xmodem ");
    const qint64 firstBlockMs = clock.elapsed();
    const bool ended = started && awaitWhileSending(chip, process, "image ");
    const qint64 endMs = clock.elapsed();
    if (!process.waitForFinished(int(std::chrono::milliseconds(kRunLimit).count())))
        process.kill();
    process.waitForFinished();
    run.calledGood = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    run.intact = chip.events().contains(setup.intactEvent);
    if (ended)
        run.seconds = double(endMs - firstBlockMs) / 1000 + kBlockBits / kBaud;
    return run;
}

void measure(Sender sender, const Setup& setup, const QString& ber, int runs, double bound) {
    int intact = 0;
    int falseGood = 0;
    std::vector<double> times;
    for (int seed = 1; seed <= runs; ++seed) {
        const Run run = transfer(sender, setup, ber, seed);
        intact += run.intact;
        falseGood += run.calledGood && !run.intact;
        if (run.intact)
            times.push_back(run.seconds);
    }
    const double seconds = median(times);
    std::printf("%-7s  %-8s  %2d/%-2d    %7.2f s  %5.2f    %d\n", qPrintable(ber),
                sender == Sender::Flasher ? "tarnwell" : "sx -k", intact, runs, seconds,
                seconds / bound, falseGood);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const int runs = arguments.isEmpty() ? 20 : arguments.takeFirst().toInt();
    const QStringList rates =
        arguments.isEmpty() ? QStringList{"0", "1e-6", "1e-5", "1e-4"} : arguments;
    Setup setup;
    setup.sx = QStandardPaths::findExecutable(QStringLiteral("sx"));
    if (runs <= 0 || setup.sx.isEmpty()) {
        std::fprintf(stderr, "usage: bench_noise [RUNS [BER...]]; needs sx (Debian: lrzsz)\n");
        return 2;
    }
    QTemporaryDir dir;
    const QByteArray image = randomImage(kImageBytes);
    setup.imagePath = dir.filePath("image.bin");
    if (!writeFile(setup.imagePath, image))
        return 1;
    setup.intactEvent =
        QStringLiteral("image %1 bytes sha256 %2")
            .arg(image.size())
            .arg(QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex());

    const double bound = double(kImageBytes) / 1024 * kBlockBits / kBaud;
    std::printf("1 MiB at 2000000 baud, line bound %.2f s\n", bound);
    std::printf("BER      sender    intact   median     ratio   called good, not intact\n");
    for (const QString& ber : rates) {
        measure(Sender::Flasher, setup, ber, runs, bound);
        measure(Sender::Sx, setup, ber, runs, bound);
    }
    return 0;
}
