#pragma once

#include "InterruptWatcher.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <optional>

// What every command of tarnwell-cli shares: the usage error, number options, the common
// options and the event loop of a session.
namespace CommandLine {
inline constexpr int UsageError = 2;

int usageError(const QString& message);
// A note for the user on standard error, on a line of its own.
void printNote(const QString& text);
std::optional<int> positiveNumber(const QString& text);
// Parses the arguments after the command; returns an exit status when there is nothing to run.
std::optional<int> parse(QCommandLineParser& parser, const QStringList& arguments);

template <typename Session> int runSession(QCoreApplication& app, Session& session) {
    InterruptWatcher interrupts;
    QObject::connect(&interrupts, &InterruptWatcher::interrupted, &session, &Session::interrupt);
    QObject::connect(&session, &Session::finished, &app, &QCoreApplication::exit,
                     Qt::QueuedConnection);
    return app.exec();
}
} // namespace CommandLine
