#pragma once

#include <optional>

// How one board stands after its attempts: all the figures need to know of it.
struct BoardStanding {
    bool answered = true;     // it gave its key (its MAC); false for a chip that never did
    bool firstPassed = false; // its first attempt passed
    bool passed = false;      // its latest attempt (a skip aside) passed

    // 0 to 7, the same in C++ and in the ledger's SQL (see sqlCode).
    int code() const;
    static BoardStanding fromCode(int code);
    // The SQL expression of code() from three boolean SQL expressions.
    static const char* sqlCodeFormat(); // "%1", "%2", "%3": answered, first passed, passed
};

// The line's figures, each defined once, here, for the live tally and the ledger alike. A board
// is known by its key (BoardKey); an attempt that never learned it belongs to the next board that
// answers on the same port of the same station, and until one does is a board of its own. Skipped
// and interrupted attempts say nothing of their board: neither makes one nor changes its standing.
struct Figures {
    int boards = 0;            // boards attempted, each once
    int attempts = 0;          // attempts that flashed or tried to; skips aside
    int passed = 0;            // boards whose latest attempt passed
    int failed = 0;            // boards whose latest attempt did not pass
    int firstPassed = 0;       // boards whose first attempt passed
    int neverAnswered = 0;     // boards that did not pass and never gave their key
    int skipped = 0;           // attempts skipped: the board had this image already
    double runningSeconds = 0; // how long the stations ran, Start to Stop; 0 when unknown

    // `count` boards standing so.
    void countBoards(const BoardStanding& standing, int count = 1);
    // Another part's figures added: counts and running time summed.
    void add(const Figures& part);
    // Boards whose first attempt passed, as a share of the boards; nothing without boards.
    std::optional<double> firstPassYield() const;
    // Boards passed per hour the stations ran; nothing under a minute of it, which says nothing
    // a line can plan with.
    std::optional<double> boardsPerHour() const;
};
