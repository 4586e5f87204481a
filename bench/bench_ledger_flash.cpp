// The ledger's cost to a run: 8 simulated chips paced at 2,000,000 baud take a 1 MiB image each
// from one `tarnwell-cli flash -p ... -p ...`, without a ledger, with an SQLite ledger and with
// a PostgreSQL ledger on a throwaway server; the variants take turns, three rounds each, and the
// median wall time of each is set against the run without (goal: at most 1.05x).
#include "ChipSim.h"
#include "Median.h"
#include "PostgresCluster.h"
#include "TestFiles.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {
constexpr qint64 kImageBytes = 1024 * 1024;
constexpr int kBoards = 8;
constexpr int kRounds = 3;

struct Variant {
    const char* name;
    QStringList ledger; // the flasher's ledger options; none for the run without
    std::vector<double> seconds;
    bool ok = true;
};

// Wall seconds of one run over fresh chips; negative when it failed.
double flashAll(const QString& image, const QStringList& ledger, const QString& workingDir) {
    std::vector<std::unique_ptr<ChipSim>> chips;
    QStringList arguments{"flash", "--no-reset", "--sync-timeout", "60"};
    for (int i = 0; i < kBoards; ++i) {
        chips.push_back(std::make_unique<ChipSim>());
        if (!chips.back()->start({"--bootloader", "--pace"}))
            return -1;
        arguments << "-p" << chips.back()->portName();
    }
    QProcess cli;
    cli.setWorkingDirectory(workingDir);
    cli.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    cli.start(QStringLiteral(CLI_PATH), arguments + ledger + QStringList{image});
    // The chips' event lines are read meanwhile, so no simulator stalls on a full pipe.
    while (!cli.waitForFinished(20))
        QCoreApplication::processEvents();
    const double seconds = double(clock.elapsed()) / 1000;
    return cli.exitStatus() == QProcess::NormalExit && cli.exitCode() == 0 ? seconds : -1;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString image = dir.filePath("image.bin");
    if (!writeFile(image, randomImage(kImageBytes)))
        return 1;
    std::vector<Variant> variants{
        {"no ledger", {}, {}},
        {"SQLite ledger", {"--ledger", "sqlite:" + dir.filePath("ledger.sqlite")}, {}},
    };
    PostgresCluster postgres(PostgresCluster::Durability::Durable);
    if (postgres.error().isEmpty() && postgres.createDatabase(QStringLiteral("bench")))
        variants.push_back({"PostgreSQL ledger", {"--ledger", postgres.url("bench")}, {}});
    else
        std::printf("PostgreSQL not measured: %s\n", qPrintable(postgres.error()));

    for (int round = 0; round < kRounds; ++round) {
        for (Variant& variant : variants) {
            const double seconds = flashAll(image, variant.ledger, dir.path());
            variant.ok = variant.ok && seconds > 0;
            variant.seconds.push_back(seconds);
        }
    }
    const double without = median(variants.front().seconds);
    bool ok = true;
    std::printf("%d boards, %lld bytes each, %d rounds; median wall time:\n", kBoards, kImageBytes,
                kRounds);
    for (const Variant& variant : variants) {
        const double seconds = median(variant.seconds);
        std::printf("%-18s %6.2f s  %5.3fx  (rounds:", variant.name, seconds, seconds / without);
        for (const double each : variant.seconds)
            std::printf(" %.2f", each);
        std::printf(")%s\n", variant.ok ? "" : " FAILED");
        ok = ok && variant.ok;
    }
    std::printf("goal: with a ledger <= 1.05x without\n");
    return ok ? 0 : 1;
}
