#pragma once

#include "SerialLine.h"
#include "WorkerState.h"

#include <QString>
#include <chrono>
#include <functional>
#include <memory>

// Where a procedure's news goes; the worker turns it into its signals.
class ProcedureSink {
public:
    // A line for the log, exactly as it is to be shown.
    virtual void reportMessage(const QString& text) = 0;
    // The bar's value in percent.
    virtual void reportProgress(int percent) = 0;
    virtual void reportTransfer(qint64 bytesAcknowledged, qint64 imageSize) = 0;
    // The chip's reply line to a MAC read, line end removed.
    virtual void reportMacRead(const QString& replyLine) = 0;

protected:
    ~ProcedureSink() = default;
};

// The limits of the waits on the chip. The window counts whole seconds of the wall clock; a
// script asks for real seconds on a monotonic clock.
struct ProcedureLimits {
    std::chrono::seconds syncTimeout{60};  // first wait for the bootloader
    std::chrono::seconds readyTimeout{60}; // wait for it again after the speed switch
    std::chrono::seconds resetTimeout{60}; // wait for the chip to restart into the bootloader
    std::chrono::seconds eraseTimeout{15}; // each erase, flash or secure-boot
    bool wholeSeconds = true;
};

class StopSignal;

// What a download asks beyond the image: the full flash's choices and the reset before.
struct DownloadOptions {
    bool eraseFlash = false;
    bool keepGain = false;
    // Restart the chip into its bootloader before a live download too.
    bool resetBefore = false;
    // Relative paths are taken in the working directory when the backup is written.
    QString gainBackupPath = QStringLiteral("gain-backup.txt");
};

// One job over the serial line that the worker runs in place of the console.
class Procedure {
public:
    virtual ~Procedure() = default;
    // Checks made before the port is touched: a Failure here leaves the console as it was.
    virtual void prepare() = 0;
    // The speed at which the worker opens a fresh line for run().
    virtual qint32 lineBaud() const = 0;
    // Runs over the open line; a Failure ends it as an error.
    virtual Worker::Outcome run(SerialLine& line) = 0;
};

// What the worker hands a procedure it builds for a job.
struct ProcedureContext {
    QString portName;
    QString upgradeBaud;
    QString gain;
    const ProcedureLimits& limits;
    ProcedureSink& sink;
    const StopSignal& stop;
};

using ProcedureFactory = std::function<std::unique_ptr<Procedure>(const ProcedureContext&)>;
