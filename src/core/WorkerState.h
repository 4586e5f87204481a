#pragma once

#include <QObject>

// The worker's typed state and commands. No caption text lives in the core: the window alone
// turns a state into what the user reads.
namespace Worker {
Q_NAMESPACE

// The command loop's slot: a command handed in by the user, or the state the loop is in.
enum class Handle { None, Open, Receive, Close, Download, Pause, Error };
Q_ENUM_NS(Handle)

// What the port is doing, as the worker tells its user.
enum class State { Closed, Open, Downloading, Failed };
Q_ENUM_NS(State)

// How a procedure over the line ended.
enum class Outcome { Success, TransferFailed, Error };
Q_ENUM_NS(Outcome)

inline bool portIsOpen(State state) {
    return state == State::Open || state == State::Downloading;
}
} // namespace Worker
