#pragma once

#include "ThreadSignalSpy.h"
#include "operations/DownloadChoice.h"
#include "worker/ConsoleStream.h"
#include "worker/SerialWorker.h"

#include <QTest>
#include <optional>

// One worker with everything it said gathered, and limits short enough for a test: the
// downloads and flashes against the simulated chip drive it.
class WorkerRun {
public:
    WorkerRun()
        : worker(shortLimits()) {
        QObject::connect(&worker, &SerialWorker::message, &context,
                         [this](const QString& text) { messages << text; });
        worker.showConsoleIn(&context, [this](const QByteArray& bytes) {
            console += QString::fromUtf8(stream.show(bytes));
        });
        QObject::connect(&worker, &SerialWorker::progress, &context,
                         [this](int percent) { progress << percent; });
        QObject::connect(&worker, &SerialWorker::stateChanged, &context,
                         [this](Worker::State state) { states << state; });
    }

    static WorkerOptions shortLimits() {
        using namespace std::chrono_literals;
        WorkerOptions options;
        options.limits.syncTimeout = 3s;
        options.limits.readyTimeout = 3s;
        options.limits.resetTimeout = 2s;
        options.limits.eraseTimeout = 2s;
        return options;
    }

    // The console at 115200; true once it is open. The states seen so far are dropped.
    bool open(const QString& port) {
        worker.requestOpen(port, 115200);
        const bool opened = QTest::qWaitFor([&] { return !states.isEmpty(); }, 5000) &&
                            states == QList{Worker::State::Open};
        states.clear();
        return opened;
    }

    // The procedure, then the console at 115200 and an RTS pulse; nothing when it did not end
    // in time. Its facts are kept in `facts`.
    std::optional<Outcome> download(const QString& port, const DownloadRequest& request) {
        ThreadSignalSpy finished(&worker, &SerialWorker::procedureFinished);
        states.clear();
        worker.requestRun(port, chooseDownload(request), {115200, true});
        if (!finished.wait(30000))
            return std::nullopt;
        facts = finished.first().first().value<ChipFacts>();
        return facts.outcome;
    }

    // The log as the window shows it.
    QString log() const { return messages.join(QString()); }

    QObject context;
    SerialWorker worker;
    QStringList messages;
    ConsoleStream stream; // what the window would show of the console
    QString console;
    QList<int> progress;
    QList<Worker::State> states;
    ChipFacts facts;
};
