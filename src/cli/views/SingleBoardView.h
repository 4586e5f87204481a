#pragma once

#include "views/FlashView.h"
#include "views/ProgressDisplay.h"

#include <QObject>

// One board, shown as the flasher always has: a progress line, the worker's messages, and
// "Wrote N bytes in t s (r kbit/s)", the rate from a tenth of a second on; what goes wrong before
// the download on standard error.
class SingleBoardView : public QObject, public FlashView {
    Q_OBJECT
public:
    explicit SingleBoardView(std::FILE* out, QObject* parent = nullptr);

    void watch(BoardRun& board) override;
    void interrupted() override;
    void summarize(const std::vector<BoardReport>& reports) override;

private:
    void onMessage(const BoardRun& board, const QString& text);
    void onTransferEnded(const BoardRun& board, bool success);
    void onResetEnded(const QString& error);

    std::FILE* m_out;
    ProgressDisplay m_progress;
    bool m_interrupted = false;
};
