#pragma once

#include "views/FlashView.h"
#include "views/ProgressDisplay.h"

#include <QObject>

// One board, shown as the flasher always has: a progress line, the worker's messages, and
// "Wrote N bytes in t s (r kbit/s)", the rate from a tenth of a second on; all of it on
// standard error, so that standard output holds the answer alone: the reply the command asked
// the chip for (see Answers), or the report's JSON.
class SingleBoardView : public QObject, public FlashView {
    Q_OBJECT
public:
    // Whether a message of the worker is the command's answer; nullptr: none is.
    using AnswerTest = bool (*)(const QString& message);

    explicit SingleBoardView(AnswerTest answer = nullptr, QObject* parent = nullptr);

    void watch(BoardRun& board) override;
    void interrupted() override;
    void summarize(const std::vector<BoardReport>& reports) override;

private:
    void onMessage(const BoardRun& board, const QString& text);
    void onTransferEnded(const BoardRun& board, bool success);
    void onResetEnded(const QString& error);

    AnswerTest m_answer;
    ProgressDisplay m_progress;
    bool m_interrupted = false;
};

// The replies a command may answer with, each recognised as the worker reports it.
namespace Answers {
// A reply to the MAC read that holds an address: "MAC:28-6D-CD-01-02-03".
bool isMacReply(const QString& message);
// A reply to the gain read that holds a table: "G:7466...".
bool isGainReply(const QString& message);
} // namespace Answers
