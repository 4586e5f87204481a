#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <chrono>
#include <csignal>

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
