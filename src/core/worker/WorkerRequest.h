#pragma once

#include "operations/Procedure.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <variant>

// What a caller asks of a serial worker: values queued in order and taken by its thread.
namespace WorkerRequest {
struct OpenConsole {
    QString port;
    qint32 baud = 115200;
};

struct Close {};

// What the port does once a procedure has ended.
struct Afterwards {
    std::optional<qint32> consoleBaud; // the console at this speed, or the port closed
    bool pulseRts = false; // restart the chip (only after a procedure that did not fail)
};

struct Run {
    QString port;
    std::shared_ptr<Procedure> procedure;
    Afterwards afterwards;
};

struct Write {
    QByteArray bytes;
};

struct PulseRts {};

// Another process asks for the console's port: closed and handed over.
struct Lend {
    QString borrower;
};

// The loan is over: the console opens the port again.
struct Reclaim {};

using Any = std::variant<OpenConsole, Close, Run, Write, PulseRts, Lend, Reclaim>;
} // namespace WorkerRequest
