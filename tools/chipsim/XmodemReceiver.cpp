/*
 * Collects a transfer byte by byte in m_block and answers through the ChipIo. While m_block is
 * empty, feed() passes bytes to atBlockStart(), which looks for a block start, EOT or two CAN; a
 * full block goes to completeBlock(), which stores, re-acknowledges or refuses it, or returns
 * Vanish without an answer. No timer runs here: the caller has to notice a quiet line while
 * midBlock() is true and call abandonBlock(), the one way out of a purge.
 */
#include "XmodemReceiver.h"

#include "Checksums.h"
#include "ControlBytes.h"

using namespace ControlBytes;

namespace {

constexpr char kPad = 0x1A;
constexpr qsizetype kHeaderSize = 3;

qsizetype dataSize(quint8 start) {
    return start == STX ? 1024 : 128;
}

} // namespace

XmodemReceiver::XmodemReceiver(ChipIo& io, const FaultPlan& faults, bool checksumMode)
    : m_io(io)
    , m_faults(faults)
    , m_checksumMode(checksumMode) {}

bool XmodemReceiver::startsBlock(quint8 byte) {
    return byte == STX || byte == SOH;
}

bool XmodemReceiver::startsTransfer(quint8 byte) {
    return startsBlock(byte) || byte == EOT;
}

void XmodemReceiver::reportStart() {
    m_io.report(m_checksumMode ? QStringLiteral("xmodem checksum") : QStringLiteral("xmodem crc"));
}

XmodemReceiver::Outcome XmodemReceiver::feed(quint8 byte) {
    if (m_block.isEmpty())
        return atBlockStart(byte);
    m_block.append(char(byte));
    const qsizetype checkSize = m_checksumMode ? 1 : 2;
    // The start byte fixes the length: SOH with a checksum takes 3 + 128 + 1 = 132 bytes, STX with
    // a CRC 3 + 1024 + 2 = 1029.
    if (m_block.size() < kHeaderSize + dataSize(quint8(m_block.at(0))) + checkSize)
        return Outcome::Receiving;
    return completeBlock();
}

XmodemReceiver::Outcome XmodemReceiver::atBlockStart(quint8 byte) {
    if (m_purging)
        return Outcome::Receiving;
    // Counts CAN between blocks only; inside a block the same byte is data and never gets here.
    m_cancels = byte == CAN ? m_cancels + 1 : 0;
    if (m_cancels == 2) {
        m_io.report(QStringLiteral("cancelled"));
        return Outcome::Cancelled;
    }
    if (byte == EOT) {
        m_io.send(QByteArray(1, char(ACK)));
        return Outcome::Finished;
    }
    // Anything else is the rest of a block whose start byte the line lost: taken as a start,
    // a stray EOT or SOH in its data would end the image or begin a block in the middle.
    if (startsBlock(byte))
        m_block.append(char(byte));
    else
        m_purging = byte != CAN;
    return Outcome::Receiving;
}

XmodemReceiver::Outcome XmodemReceiver::completeBlock() {
    const quint8 sequence = quint8(m_block.at(1));
    const QString problem = problemWith(sequence);
    // Copied before m_block is cleared, so every return below leaves the receiver ready for a new
    // start byte.
    const QByteArray data = m_block.mid(kHeaderSize, dataSize(quint8(m_block.at(0))));
    m_block.clear();
    const int number = m_stored + 1;
    if (!problem.isEmpty()) {
        refuse(problem);
        return Outcome::Receiving;
    }
    // A sender that missed the ACK repeats the block; storing it again would duplicate its data.
    // Tested before the faults, so a repeat never sets one off.
    if (m_stored > 0 && sequence == quint8(m_stored)) {
        m_io.report(QStringLiteral("repeat %1").arg(m_stored));
        m_io.send(QByteArray(1, char(ACK)));
        return Outcome::Receiving;
    }
    if (m_faults.vanishAtBlock == number)
        return Outcome::Vanish;
    // remove() is true only while the number is still in the set, so a nakOnce block passes when
    // it is sent again.
    if (m_faults.nakForever == number || m_faults.nakOnce.remove(number)) {
        refuse(QStringLiteral("injected"));
        return Outcome::Receiving;
    }
    m_data += data;
    m_lastBlockSize = data.size();
    m_stored = number;
    m_io.report(QStringLiteral("block %1").arg(number));
    m_io.send(QByteArray(1, char(ACK)));
    return Outcome::Receiving;
}

QString XmodemReceiver::problemWith(quint8 sequence) const {
    if (quint8(m_block.at(2)) != quint8(255 - sequence))
        return QStringLiteral("header");
    if (!checkValueMatches(m_block.mid(kHeaderSize)))
        return m_checksumMode ? QStringLiteral("checksum") : QStringLiteral("crc");
    const bool expected = sequence == quint8(m_stored + 1);
    // Sequence numbers wrap: with 256 blocks stored, 1 is the next and 0 the repeat. With none
    // stored, 0 is no repeat but an error.
    const bool repeated = m_stored > 0 && sequence == quint8(m_stored);
    return expected || repeated ? QString() : QStringLiteral("sequence");
}

bool XmodemReceiver::checkValueMatches(const QByteArray& dataAndCheck) const {
    if (m_checksumMode) {
        const QByteArray data = dataAndCheck.chopped(1);
        return checksums::sum8(data) == quint8(dataAndCheck.back());
    }
    const QByteArray data = dataAndCheck.chopped(2);
    // High byte first: 0x12, 0x34 gives 0x1234. The quint8 casts stop bytes from 0x80 up being
    // sign-extended where char is signed.
    const quint16 sent = quint16(quint8(dataAndCheck.at(data.size())) << 8 |
                                 quint8(dataAndCheck.at(data.size() + 1)));
    return checksums::crcXmodem(data) == sent;
}

void XmodemReceiver::refuse(const QString& reason) {
    m_io.report(QStringLiteral("nak %1 %2").arg(m_stored + 1).arg(reason));
    m_io.send(QByteArray(1, char(NAK)));
}

void XmodemReceiver::abandonBlock() {
    m_block.clear();
    m_purging = false;
    refuse(QStringLiteral("timeout"));
}

QByteArray XmodemReceiver::image() const {
    qsizetype size = m_data.size();
    const qsizetype lastBlockStart = size - m_lastBlockSize;
    // Stops at the last block's start, since 0x1A in earlier blocks counts as data. With nothing
    // stored both bounds are 0 and the result is empty.
    while (size > lastBlockStart && m_data.at(size - 1) == kPad)
        --size;
    return m_data.left(size);
}
