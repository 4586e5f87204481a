/*
 * Counts boards by their standing into the line's figures, merges partial figures, and derives
 * yield and hourly rate on demand; a standing also packs into a small code that C++ and SQL
 * compute alike.
 */
#include "figures/Figures.h"

int BoardStanding::code() const {
    // A board that answered, failed its first attempt and passed later is 4 + 0 + 1 = 5; fromCode
    // reads the same bits back.
    return (answered ? 4 : 0) + (firstPassed ? 2 : 0) + (passed ? 1 : 0);
}

BoardStanding BoardStanding::fromCode(int code) {
    return {(code & 4) != 0, (code & 2) != 0, (code & 1) != 0};
}

const char* BoardStanding::sqlCodeFormat() {
    return "(CASE WHEN %1 THEN 4 ELSE 0 END + CASE WHEN %2 THEN 2 ELSE 0 END + CASE WHEN %3 "
           "THEN 1 ELSE 0 END)";
}

void Figures::countBoards(const BoardStanding& standing, int count) {
    boards += count;
    (standing.passed ? passed : failed) += count;
    firstPassed += standing.firstPassed ? count : 0;
    // A board that passed without giving its key is left out here.
    neverAnswered += !standing.answered && !standing.passed ? count : 0;
}

void Figures::add(const Figures& part) {
    boards += part.boards;
    attempts += part.attempts;
    passed += part.passed;
    failed += part.failed;
    firstPassed += part.firstPassed;
    neverAnswered += part.neverAnswered;
    skipped += part.skipped;
    runningSeconds += part.runningSeconds;
}

std::optional<double> Figures::firstPassYield() const {
    return boards > 0 ? std::optional<double>(double(firstPassed) / boards) : std::nullopt;
}

std::optional<double> Figures::boardsPerHour() const {
    return runningSeconds >= 60 ? std::optional<double>(passed * 3600.0 / runningSeconds)
                                : std::nullopt;
}
