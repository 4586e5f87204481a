#pragma once

#include <QObject>

// The worker's typed state. No caption text lives in the core: the window alone turns a state
// into what the user reads.
namespace Worker {
Q_NAMESPACE

// What the port is doing, as the worker tells its user.
enum class State { Closed, Open, Downloading, Failed };
Q_ENUM_NS(State)

inline bool portIsOpen(State state) {
    return state == State::Open || state == State::Downloading;
}
} // namespace Worker
