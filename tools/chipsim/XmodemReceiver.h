#pragma once

#include "ChipIo.h"
#include "ChipOptions.h"

#include <QByteArray>

// Receives an XMODEM (128-byte) / XMODEM-1K transfer byte by byte, as the bootloader does once
// the first block starts: checks header, complement, sequence and CRC or checksum, answers ACK
// or NAK, and applies the block faults of the fault plan.
class XmodemReceiver {
public:
    enum class Outcome { Receiving, Finished, Cancelled, Vanish };

    XmodemReceiver(ChipIo& io, const FaultPlan& faults, bool checksumMode);

    static bool startsBlock(quint8 byte);
    // A block, or an EOT straight away: the transfer of an empty image.
    static bool startsTransfer(quint8 byte);
    // Reports the transfer's mode as its first block begins.
    void reportStart();
    Outcome feed(quint8 byte);
    bool midBlock() const { return m_purging || !m_block.isEmpty(); }
    // A block that stalled half-way, or the line quiet after a purge: refused, the sender will
    // repeat the block.
    void abandonBlock();
    // The data received, without the 0x1A padding at the end of the last block.
    QByteArray image() const;

private:
    Outcome atBlockStart(quint8 byte);
    Outcome completeBlock();
    QString problemWith(quint8 sequence) const;
    bool checkValueMatches(const QByteArray& data) const;
    void refuse(const QString& reason);

    ChipIo& m_io;
    FaultPlan m_faults;
    const bool m_checksumMode;
    QByteArray m_block;     // the block being collected, start byte included
    bool m_purging = false; // a block lost its start byte: its rest is ignored until quiet
    QByteArray m_data;
    qsizetype m_lastBlockSize = 0;
    int m_stored = 0; // blocks stored so far
    int m_cancels = 0;
};
