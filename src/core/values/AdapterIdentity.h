#pragma once

#include <QString>
#include <optional>

// What tells the USB adapter behind a serial port apart from its neighbours on a jig; each part
// is nothing for a port without it (a pseudo-terminal).
struct AdapterIdentity {
    std::optional<QString> id; // "vendor:product serial"
};
