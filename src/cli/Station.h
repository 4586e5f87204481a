#pragma once

#include "BoardRun.h"
#include "PortWatcher.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <map>
#include <memory>
#include <vector>

class RecordKeeper;
class ReportLog;

// A production station: flashes each port as it appears, all at the same time, one result
// line per board, and never the same port twice until it has vanished and come back. One
// board's failure never stops the others. It runs until interrupted, then prints its summary.
class Station : public QObject {
    Q_OBJECT
public:
    Station(FlashSettings settings, ImageInfo image, ReportLog& report, std::FILE* out,
            QObject* parent = nullptr);
    ~Station() override;

    // Returns what is wrong with the glob, or an empty string once watching.
    QString start(const QString& glob);
    // Each finished board's record goes to `keeper` too.
    void keepRecordsIn(RecordKeeper& keeper) { m_records = &keeper; }
    void interrupt(int exitStatus);

signals:
    void finished(int exitCode);

private:
    void onAppeared(const QString& port);
    void onVanished(const QString& port);
    void startBoard(const QString& port);
    void onBoardFinished(const BoardRun& board);
    void printResult(const BoardReport& report);
    void printSummary();
    void write(std::FILE* stream, const QString& text);

    FlashSettings m_settings;
    ImageInfo m_image;
    ReportLog& m_report;
    RecordKeeper* m_records = nullptr;
    std::FILE* m_out;
    PortWatcher m_watcher;
    std::map<QString, std::unique_ptr<BoardRun>> m_running;
    std::vector<std::unique_ptr<BoardRun>> m_ended;
    // Flashed and present ever since: not flashed again until they vanish.
    QSet<QString> m_done;
    // Vanished during their run and back again: flashed anew once the run ends.
    QSet<QString> m_returned;
    QElapsedTimer m_clock;
    int m_flashed = 0;
    int m_failed = 0;
    int m_interrupted = 0;
    int m_skipped = 0;
    int m_interruptStatus = 0;
};
