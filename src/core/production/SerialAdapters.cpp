/*
 * Answers which USB adapter is behind a port from one table of the system's ports, shared by all
 * callers under a mutex. of() follows a link to its device and looks that up; a miss refills the
 * table through describe(), but not while the last enumeration is still fresh.
 */
#include "production/SerialAdapters.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSerialPortInfo>

using namespace std::chrono_literals;

namespace {
SerialAdapter describe(const QSerialPortInfo& info) {
    SerialAdapter adapter;
    adapter.description = info.description().isEmpty() ? info.manufacturer() : info.description();
    if (!info.hasVendorIdentifier() || !info.hasProductIdentifier())
        return adapter;
    // Both numbers are padded to four hex digits: 0x403 and 0x6001 give "0403:6001", and a serial
    // number "A1" makes it "0403:6001 A1".
    QString id = QStringLiteral("%1:%2")
                     .arg(info.vendorIdentifier(), 4, 16, QLatin1Char('0'))
                     .arg(info.productIdentifier(), 4, 16, QLatin1Char('0'));
    if (!info.serialNumber().isEmpty())
        id += QLatin1Char(' ') + info.serialNumber();
    adapter.identity.id = id;
    if (!info.serialNumber().isEmpty())
        adapter.identity.usbSerial = info.serialNumber();
    const QFileInfo device(QStringLiteral("/sys/class/tty/%1/device").arg(info.portName()));
    adapter.identity.usbLocation = AdapterIdentity::usbLocationIn(device.canonicalFilePath());
    return adapter;
}

struct Enumeration {
    QMutex mutex;
    QHash<QString, SerialAdapter> byDevice;
    // Expired from the start, so the first lookup enumerates.
    QDeadlineTimer fresh{0};
};

Enumeration& enumeration() {
    static Enumeration shared;
    return shared;
}
} // namespace

SerialAdapter SerialAdapters::of(const QString& port) {
    const QFileInfo file(port);
    const QString device = file.exists() ? file.canonicalFilePath() : port;
    Enumeration& known = enumeration();
    const QMutexLocker lock(&known.mutex);
    // The lock is held through the enumeration, so callers arriving together wait for it and then
    // find the table filled. A miss within the second is answered with an empty adapter.
    if (!known.byDevice.contains(device) && known.fresh.hasExpired()) {
        known.byDevice.clear();
        for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
            known.byDevice.insert(info.systemLocation(), describe(info));
        known.fresh.setRemainingTime(1s);
    }
    return known.byDevice.value(device);
}
