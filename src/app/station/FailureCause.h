#pragma once

#include <QString>
#include <chrono>

class BoardReport;

// How long a board's waits may last, as the station was started with.
struct BoardWaits {
    std::chrono::seconds bootloader{60};
    std::chrono::seconds bootText{10};
};

// Why a board did not pass, in a few words a line operator understands, in the window's
// language, before any path; the first line of the message when no known cause fits.
QString failureCause(const BoardReport& report, const BoardWaits& waits);
