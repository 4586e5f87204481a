#pragma once

#include "link/ProcedureSink.h"
#include "link/SerialLine.h"
#include "link/StopSignal.h"
#include "link/WaitLimit.h"
#include "link/xmodem/XmodemSender.h"
#include "values/ChipFacts.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <functional>

class ReadyCounter;

// How a wait for the ready signal shows itself.
struct ReadyWait {
    enum class Ticks { Periodic, OnOtherByte, None };
    enum class Echo {
        Counting,  // each character and the count on the diagnostics
        PChars,    // only 'P', on the diagnostics and in the log
        Everything // each character read, on the diagnostics and in the log
    };

    std::chrono::seconds limit;
    Ticks ticks = Ticks::None;
    Echo echo = Echo::Counting;
    // When given, runs before each read and hands back the bytes it took off the line, which
    // count as read.
    std::function<QByteArray()> betweenReads = {};
};

// The bootloader's protocol over one open line: its command frames and replies, the one wait
// for its ready signal, the speed switch and the image transfer. It holds one run's values and
// notes what it learns in the run's ChipFacts.
class BootloaderLink {
public:
    // The bootloader's speed until the baud-rate frame switches it.
    static constexpr qint32 SyncBaud = 115200;

    BootloaderLink(SerialLine& line, QString portName, const ProcedureLimits& limits,
                   ProcedureSink& sink, const StopSignal& stop, ChipFacts& facts);

    SerialLine& line() { return m_line; }
    ProcedureSink& sink() { return m_sink; }
    const ProcedureLimits& limits() const { return m_limits; }
    ChipFacts& facts() { return m_facts; }
    // The run is being ended: its waits give up at once.
    bool stopped() const { return m_stop.raised(); }
    const StopSignal& stopSignal() const { return m_stop; }
    // Raises the run's cancellation when it is being ended.
    void failIfStopped() const;

    // One read; a port failure becomes "OFFline Serial <port>".
    QByteArray read(int size);
    void pauseFor(std::chrono::milliseconds duration) { m_line.pause(duration); }
    // Sets the read time-out, then writes; a write time-out loses the bytes without notice, as
    // nothing confirms a frame: the caller waits for what follows.
    void send(const QByteArray& data, std::chrono::milliseconds timeout = std::chrono::seconds(1));

    // The two queries drop stale input first; their reply lines come without the ready 'C's.
    MacReply readMac();
    QString readGainReply();
    // Sends the gain-write frame and notes the table as the chip's new one.
    void writeGain(const GainTable& table);

    // The first wait for a chip already in its bootloader, ">" ticks meanwhile.
    void waitForBootloader();
    // The one wait for the ready signal; false when the limit passed.
    bool waitForReady(const ReadyWait& wait);
    // The baud-rate frame, then the line at that speed.
    void switchSpeed(UpgradeSpeed speed);
    // The wait after the switch and the transfer; a success when every block and the end were
    // acknowledged, else a refused or cancelled transfer.
    Outcome sendImage(const QString& imageFile, const QByteArray& image);

private:
    bool feed(ReadyCounter& counter, const ReadyWait& wait, const QByteArray& bytes);
    void echo(const ReadyWait& wait, char byte, const ReadyCounter& counter);
    QString readReplyLine();
    void waitForReadyAfterSwitch();
    QByteArray readArrived();
    QByteArray readForTransfer(int size);
    XmodemSender::SendResult transfer(const QByteArray& image);
    static FailureCause causeOf(XmodemSender::SendResult::End end);
    void writeBlock(const QByteArray& data, std::optional<std::chrono::milliseconds> timeout);
    void noteAcknowledged(qint64 bytes, qint64 imageSize);
    void cancelTransfer();

    SerialLine& m_line;
    QString m_portName;
    const ProcedureLimits& m_limits;
    ProcedureSink& m_sink;
    const StopSignal& m_stop;
    ChipFacts& m_facts;
    UpgradeSpeed m_speed = UpgradeSpeed::Baud2000000;
    // The bar's arithmetic: one step per block written, of the image's blocks and two more.
    double m_barSteps = 0;
    int m_blocksWritten = 0;
    QElapsedTimer m_transferClock;
    // What the chip answered before the transfer began, for the transfer's start to read.
    QByteArray m_startAnswer;
};
