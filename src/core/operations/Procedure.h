#pragma once

#include "link/BootloaderLink.h"
#include "values/ChipFacts.h"

#include <functional>

// One job over the serial line that a worker runs on a fresh line of its port. It is a value
// made by the caller; the worker hands it the link and reports what it noted in ChipFacts.
class Procedure {
public:
    virtual ~Procedure() = default;
    // Checks made before the port is touched: a Failure here leaves the console as it was.
    virtual void prepare(ProcedureSink&) {}
    // The speed at which the worker opens the line for run().
    virtual qint32 lineBaud() const { return BootloaderLink::SyncBaud; }
    // Runs over the open line; a Failure ends it as an error.
    virtual Outcome run(BootloaderLink& link) = 0;
};

// What a download asks beyond the image: the full flash's choices and the reset before.
struct DownloadOptions {
    bool eraseFlash = false;
    bool keepGain = false;
    // Restart the chip into its bootloader before a live download too.
    bool resetBefore = false;
    // A live download into a chip already in its bootloader reads the MAC before the speed
    // switch, so that its records know the board.
    bool readMac = false;
    // When the switch or the transfer fails and the chip can be restarted into its bootloader
    // without hands, try again at each slower speed down to 115200.
    bool fallback = false;
    // Relative paths are taken in the working directory when the backup is written.
    QString gainBackupPath = QStringLiteral("gain-backup.txt");
    // Asked with the MAC once it is read; true leaves the board as it is (the ledger shows it
    // flashed with this image already). Called on the worker's thread; returns at once when the
    // run's `stop` is raised.
    std::function<bool(const QString& mac, const StopSignal& stop)> alreadyFlashed;
};
