#pragma once

#include "Procedure.h"
#include "StopSignal.h"

#include <QByteArray>
#include <QString>
#include <functional>

// The conversation with the bootloader over one open line: the waits for its ready signal,
// the speed switch and the image transfer with its progress. Procedures build on it; it holds
// the values of one run only.
class BootLink {
public:
    // The bootloader's speed until the baud-rate frame switches it.
    static constexpr qint32 SyncBaud = 115200;

    BootLink(SerialLine& line, QString portName, const ProcedureLimits& limits, ProcedureSink& sink,
             const StopSignal& stop);

    SerialLine& line() { return m_line; }
    ProcedureSink& sink() { return m_sink; }
    const StopSignal& stop() const { return m_stop; }

    // One read; a port failure becomes "OFFline Serial <port>".
    QByteArray getc(int size);
    void pauseFor(std::chrono::milliseconds duration) { m_stop.pauseFor(duration); }

    // The first wait: the ready signal within the sync limit, ">" ticks meanwhile.
    void sync_W800();
    // Waits for the ready signal with the first wait's counting rules; false when `limit` passed.
    // `betweenReads`, when given, runs before each read and hands back the bytes it took off
    // the line, which count as read.
    bool waitForReadySignal(std::chrono::seconds limit,
                            const std::function<QByteArray()>& betweenReads = {});
    const ProcedureLimits& limits() const { return m_limits; }
    // The baud-rate frame for `speed` (a supported speed text), then the line at that speed.
    void try_change_baud_speed(const QString& speed);
    // The second wait and the transfer; true when every block and the end were acknowledged.
    bool loadfirmware(const QString& imageFile, const QByteArray& image);

private:
    void waitForReadyAfterSwitch();
    bool sendImage(const QByteArray& image);
    void upload_putc(const QByteArray& data, std::optional<std::chrono::milliseconds> timeout);
    void cancelTransfer();

    SerialLine& m_line;
    QString m_portName;
    QString m_speed;
    const ProcedureLimits& m_limits;
    ProcedureSink& m_sink;
    const StopSignal& m_stop;
    double total_count = 0;
    int point_count = 0;
};
