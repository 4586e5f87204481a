#pragma once

#include "values/FailureWords.h"

#include <QString>
#include <chrono>

class BoardReport;

// How long a board's waits may last, as the station was started with.
struct BoardWaits {
    std::chrono::seconds bootloader{60};
    std::chrono::seconds bootText{10};
};

// A failure's cause in the words of the core's table, in the window's language, with the wait
// that ran out.
QString causeWords(FailureCause cause, const BoardWaits& waits);

// Why a board did not pass: the words of the cause its report carries, or a pointer to the
// details when it carries none.
QString failureCause(const BoardReport& report, const BoardWaits& waits);
