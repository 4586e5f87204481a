#pragma once

#include "InterruptWatcher.h"
#include "options/Parsed.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <optional>

// What every command of tarnwell-cli shares: the usage error, number options, the options
// every command takes and the event loop of a session.
namespace CommandLine {
inline constexpr int kUsageErrorStatus = 2;

// Says what was refused and points to the help of the command given (see setUsageCommand).
int usageError(const QString& message);
// The command whose help usage errors point to, as typed: "tarnwell-cli flash".
void setUsageCommand(const QString& command);
template <typename T> int usageError(const Parsed<T>& refused) {
    return usageError(refused.error());
}
// A note for the user on standard error, on a line of its own.
void printNote(const QString& text);
std::optional<int> positiveNumber(const QString& text);
// The options every command takes besides its own: help and verbose.
QList<QCommandLineOption> commonOptions();
// Adds the command's options (their defaults written into their help) and the common ones, and
// parses the arguments after the command; returns an exit status when there is nothing to run.
std::optional<int> parse(QCommandLineParser& parser, QList<QCommandLineOption> options,
                         const QStringList& arguments);

template <typename Session> int runSession(QCoreApplication& app, Session& session) {
    InterruptWatcher interrupts;
    QObject::connect(&interrupts, &InterruptWatcher::interrupted, &session, &Session::interrupt);
    QObject::connect(&session, &Session::finished, &app, &QCoreApplication::exit,
                     Qt::QueuedConnection);
    return app.exec();
}
} // namespace CommandLine
