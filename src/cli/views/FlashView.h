#pragma once

#include "board/BoardReport.h"

#include <vector>

class BoardRun;

// What a user of `flash` sees of the boards of one run: their progress while they run, and a
// word at the end.
class FlashView {
public:
    virtual ~FlashView() = default;
    // Follows one board's signals; called before the board starts.
    virtual void watch(BoardRun& board) = 0;
    virtual void interrupted() = 0;
    // Every board has finished; in the order the boards were given.
    virtual void summarize(const std::vector<BoardReport>& reports) = 0;
};
