#pragma once

#include <QRegularExpression>
#include <QString>
#include <optional>

// What tells the USB adapter behind a serial port apart from its neighbours on a jig; each part
// is nothing for a port without it (a pseudo-terminal).
struct AdapterIdentity {
    std::optional<QString> id;        // "vendor:product serial"
    std::optional<QString> usbSerial; // the adapter's own serial number
    // Where it is plugged: bus, then the hub ports down to it, e.g. "1-1.4"; the same socket
    // of a jig keeps it whichever adapter is plugged in.
    std::optional<QString> usbLocation;

    // The location in the system's path of a tty's device: the USB interface on that path
    // ("1-1.4:1.0") names it. Nothing for a device that is not on USB.
    static std::optional<QString> usbLocationIn(const QString& devicePath) {
        static const QRegularExpression interface(
            QStringLiteral("^(\\d+-\\d+(\\.\\d+)*):\\d+\\.\\d+$"));
        for (const QString& part : devicePath.split(QLatin1Char('/'))) {
            if (const auto match = interface.match(part); match.hasMatch())
                return match.captured(1);
        }
        return std::nullopt;
    }
};
