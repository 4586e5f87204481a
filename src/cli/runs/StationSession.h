#pragma once

#include "production/Station.h"

#include <QObject>
#include <QSet>
#include <cstdio>

class RunRecords;

// `tarnwell-cli station`: the station's boards as lines, one as each starts and one with each
// result, until interrupted; then its summary. A port another program holds is said once, not
// at each of its tries.
class StationSession : public QObject {
    Q_OBJECT
public:
    StationSession(FlashSettings settings, RunRecords& records, std::FILE* out,
                   QObject* parent = nullptr);

    // Returns what is wrong with the glob, or an empty string once watching.
    QString start(const QString& glob);
    void interrupt(int exitStatus);

signals:
    void finished(int exitCode);

private:
    void printStarted(const BoardRun& board);
    void printBusy(const QString& port, const QString& message);
    void printResult(const BoardReport& report);
    void printSummary();
    void write(std::FILE* stream, const QString& text);

    RunRecords& m_records;
    std::FILE* m_out;
    Station m_station;
    bool m_interrupted = false;
    QSet<QString> m_busy; // said busy, tried again since
};
