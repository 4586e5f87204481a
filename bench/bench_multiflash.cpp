// Many boards at once: N simulated chips paced at 2,000,000 baud take a 1 MiB image each from
// one `tarnwell-cli flash -p ... -p ...`, for N = 1, 4, 8, 16. Prints the wall time of all
// against one board alone (goals: 8 boards <= 1.15x, 16 boards <= 1.3x), the flasher's CPU
// seconds per board and peak RSS, and the simulators' CPU seconds per board, since they share
// the machine's cores with the flasher.
#include "ChipSim.h"
#include "TestFiles.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {
constexpr qint64 kImageBytes = 1024 * 1024;

struct Round {
    int boards = 0;
    int exitCode = -1;
    double wallSeconds = 0;
    double cliCpuSeconds = 0;
    double cliPeakRssMiB = 0;
    double chipCpuSeconds = 0;
};

double seconds(const timeval& time) {
    return double(time.tv_sec) + double(time.tv_usec) / 1e6;
}

// User and system time of a running process, from /proc.
double processCpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // Fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) /
           double(::sysconf(_SC_CLK_TCK));
}

QString loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(' ', 0, 2)
                                          : QStringLiteral("?");
}

// Spawned directly so that wait4 gives this child's own CPU time and peak RSS.
pid_t spawnCli(const QStringList& arguments) {
    std::vector<QByteArray> storage{QByteArrayLiteral(CLI_PATH)};
    for (const QString& argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, CLI_PATH, &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

Round flash(int boards, const QString& image) {
    Round round;
    round.boards = boards;
    std::vector<std::unique_ptr<ChipSim>> chips;
    QStringList arguments{"flash", "--no-reset", "--sync-timeout", "60"};
    for (int i = 0; i < boards; ++i) {
        chips.push_back(std::make_unique<ChipSim>());
        if (!chips.back()->start({"--bootloader", "--pace"}))
            return round;
        arguments << "-p" << chips.back()->portName();
    }
    arguments << image;
    QElapsedTimer clock;
    clock.start();
    const pid_t pid = spawnCli(arguments);
    if (pid < 0)
        return round;
    int status = 0;
    rusage usage{};
    // The chips' event lines are read meanwhile, so no simulator stalls on a full pipe.
    while (::wait4(pid, &status, WNOHANG, &usage) == 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    round.wallSeconds = double(clock.elapsed()) / 1000;
    round.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    round.cliCpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    round.cliPeakRssMiB = double(usage.ru_maxrss) / 1024;
    for (const auto& chip : chips)
        round.chipCpuSeconds += processCpuSeconds(chip->processId());
    return round;
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString image = dir.filePath("image.bin");
    if (!writeFile(image, randomImage(kImageBytes)))
        return 1;

    std::printf("%d cores online; load average at start %s\n", int(::sysconf(_SC_NPROCESSORS_ONLN)),
                qPrintable(loadAverage()));
    std::printf("boards  exit  wall s  x one  cli cpu s/board  cli peak RSS MiB  chips cpu "
                "s/board\n");
    double oneBoard = 0;
    bool allSucceeded = true;
    for (const int boards : {1, 4, 8, 16}) {
        const Round round = flash(boards, image);
        if (boards == 1)
            oneBoard = round.wallSeconds;
        allSucceeded = allSucceeded && round.exitCode == 0;
        std::printf("%6d  %4d  %6.2f  %5.2f  %15.3f  %16.1f  %17.3f\n", boards, round.exitCode,
                    round.wallSeconds, oneBoard > 0 ? round.wallSeconds / oneBoard : 0.0,
                    round.cliCpuSeconds / boards, round.cliPeakRssMiB,
                    round.chipCpuSeconds / boards);
        std::fflush(stdout);
    }
    std::printf("goals: 8 boards <= 1.15x one board, 16 boards <= 1.30x; load average at end %s\n",
                qPrintable(loadAverage()));
    return allSucceeded ? 0 : 1;
}
