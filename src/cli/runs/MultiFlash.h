#pragma once

#include "line/BoardRun.h"
#include "views/FlashView.h"

#include <QObject>
#include <memory>
#include <vector>

class RecordKeeper;
class ReportLog;

// Flashes every given port at the same time, one BoardRun each, and ends when all have
// ended: exit 0 when every board succeeded, 1 otherwise. A board's failure touches no other.
class MultiFlash : public QObject {
    Q_OBJECT
public:
    MultiFlash(const QStringList& ports, const FlashSettings& settings, ImageInfo image,
               FlashView& view, ReportLog& report, QObject* parent = nullptr);
    ~MultiFlash() override;

    // Each finished board's record goes to `keeper` too.
    void keepRecordsIn(RecordKeeper& keeper) { m_records = &keeper; }
    void start();
    void interrupt(int exitStatus);

signals:
    void finished(int exitCode);

private:
    void onBoardFinished(const BoardRun& board);

    ImageInfo m_image;
    FlashView& m_view;
    ReportLog& m_report;
    RecordKeeper* m_records = nullptr;
    std::vector<std::unique_ptr<BoardRun>> m_boards;
    std::size_t m_finished = 0;
    int m_interruptStatus = 0;
};
