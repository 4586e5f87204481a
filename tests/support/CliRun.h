#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QProcess>
#include <QStringList>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

// tarnwell-cli run to its end as a child process, the way a script runs it.
struct CliRun {
    int exitCode = -1; // -1 when it crashed or did not end in time
    QByteArray out;
    QByteArray err;
};

// Any program run to its end the same way.
inline CliRun runProgram(const QString& program, const QStringList& arguments,
                         std::chrono::milliseconds timeout) {
    QProcess process;
    process.start(program, arguments);
    CliRun run;
    if (!process.waitForFinished(int(timeout.count()))) {
        process.kill();
        process.waitForFinished(int(timeout.count()));
    } else if (process.exitStatus() == QProcess::NormalExit) {
        run.exitCode = process.exitCode();
    }
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

inline CliRun runCli(const QStringList& arguments,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return runProgram(QStringLiteral(CLI_PATH), arguments, timeout);
}

inline bool interrupt(const QProcess& process, int signal = SIGINT) {
    return process.processId() > 0 && ::kill(pid_t(process.processId()), signal) == 0;
}

// Where a run's standard output goes when nothing can be written there.
enum class DeadOutput {
    FullDisk,  // /dev/full: every write fails with ENOSPC
    ReaderGone // a pipe whose reading end is closed before the run starts
};
Q_DECLARE_METATYPE(DeadOutput)

// tarnwell-cli run with its standard output dead; `err` holds what it said.
inline CliRun runCliInto(DeadOutput output, const QStringList& arguments,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    QProcess process;
    int pipeEnds[2] = {-1, -1};
    if (output == DeadOutput::FullDisk) {
        process.setStandardOutputFile(QStringLiteral("/dev/full"));
    } else {
        if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
            return {};
        ::close(pipeEnds[0]);
        process.setChildProcessModifier([end = pipeEnds[1]] { ::dup2(end, STDOUT_FILENO); });
    }
    process.start(QStringLiteral(CLI_PATH), arguments);
    if (pipeEnds[1] >= 0)
        ::close(pipeEnds[1]);
    CliRun run;
    if (!process.waitForFinished(int(timeout.count()))) {
        process.kill();
        process.waitForFinished(int(timeout.count()));
    } else if (process.exitStatus() == QProcess::NormalExit) {
        run.exitCode = process.exitCode();
    }
    run.err = process.readAllStandardError();
    return run;
}
