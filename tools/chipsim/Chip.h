#pragma once

#include "BadLine.h"
#include "Bootloader.h"
#include "ChipIo.h"
#include "ChipOptions.h"
#include "ConsoleMode.h"
#include "Deadline.h"
#include "PacedLine.h"
#include "Periodic.h"
#include "PlainReceiver.h"

#include <atomic>
#include <optional>

// The simulated W800: the firmware's console and the bootloader on one line, the restarts and
// other changes between them, and the events it reports on standard output. With
// --xmodem-only it is a plain XMODEM receiver instead. The line may be a bad one.
class Chip : private ChipIo {
public:
    using TimePoint = PacedLine::TimePoint;

    Chip(const ChipOptions& options, PacedLine& line);
    // Runs until `stop` is set or the line vanishes on purpose; `waitMask` is the signal mask
    // while sleeping.
    void run(const std::atomic<bool>& stop, const sigset_t* waitMask);

private:
    // Booting: the moment after a restart in which an ESC enters the bootloader.
    // Restarting: after an image with --boot-after-transfer, until the restart.
    // XmodemOnly: the plain receiver, for good.
    enum class Mode { Console, Booting, Bootloader, Restarting, XmodemOnly };

    void send(const QByteArray& bytes) override;
    void report(const QString& event) override;
    void setBaud(quint32 baud) override;

    void handleHostChanges(TimePoint now);
    void hostOpened(TimePoint now);
    void handleInput(TimePoint now);
    void handleByte(quint8 byte);
    void consoleByte(quint8 byte);
    void bootloaderByte(quint8 byte);
    void plainByte(quint8 byte);
    void handleTimers(TimePoint now);
    void readyTick();
    bool midMessage() const;
    void abandonPartial();
    void checkFloodDone();
    void enterBootloader();
    void enterConsole();
    void enterXmodemOnly();
    void restart(const QString& reason);
    void bootStep();
    void finishImage(const QByteArray& image);
    void vanish();
    bool recentlyReceivedImage(TimePoint now) const;
    TimePoint nextTimer() const;
    TimePoint nextWake() const;

    const ChipOptions& m_options;
    PacedLine& m_line;
    ConsoleMode m_console;
    Bootloader m_bootloader;
    PlainReceiver m_plain;
    BadLine m_badLine;
    Mode m_mode = Mode::Console;
    TimePoint m_now{}; // time of the byte or timer being handled; answers are stamped with it
    TimePoint m_lastInput{};
    Periodic m_consoleTimer;
    Periodic m_readyTimer;
    Deadline m_bootTimer;   // ends Booting and Restarting
    Deadline m_eraseTimer;  // ends the erase in progress
    Deadline m_stallTimer;  // restarts a chip whose line is too fast for its adapter
    Deadline m_switchTimer; // the answer to a speed switch that does not wait for the host
    std::optional<TimePoint> m_hostClosedAt;
    std::optional<TimePoint> m_imageAt;
    QByteArray m_imageBanner;
    bool m_floodPending = false;
    bool m_floodRunning = false;
    bool m_vanished = false;
};
