/*
 * Sends a stream as numbered, padded and checked blocks, resending each until the receiver
 * acknowledges it or the retries run out. send() first waits in startSequence() for the receiver
 * to pick checksum or CRC, then loops over readChunk(), makeBlock() and sendBlock(), and closes
 * with sendEot(). The steps talk to the receiver through the two callbacks, one answer byte at a
 * time, where an empty answer means a time-out. Counters of the data phase live in a Transfer
 * local to send(); the object itself keeps just the callbacks, mode and pad byte.
 */
#include "link/xmodem/XmodemSender.h"

#include "Diagnostics.h"
#include "values/Failure.h"

#include <array>
#include <cstdio>

// The category's name is what users write in their logging rules: it stays.
Q_LOGGING_CATEGORY(lcXmodem, "xmodem.XMODEM", QtWarningMsg)

namespace {

// Entry n is what byte n makes of a zero CRC register in eight shift steps. For n = 1, 0x0100
// becomes 0x8000 after seven shifts; the eighth pushes the top bit out and leaves 0x1021.
constexpr std::array<quint16, 256> makeCrcTable() {
    std::array<quint16, 256> table{};
    for (int n = 0; n < 256; ++n) {
        auto reg = quint16(n << 8);
        for (int bit = 0; bit < 8; ++bit)
            reg = (reg & 0x8000) ? quint16((reg << 1) ^ 0x1021) : quint16(reg << 1);
        table[std::size_t(n)] = reg;
    }
    return table;
}

constexpr auto crcTable = makeCrcTable();
static_assert(crcTable[1] == 0x1021 && crcTable[255] == 0x1EF0);

// Answers are compared whole with such one-byte arrays, so the empty array of a time-out matches
// no control byte.
QByteArray byte(char c) {
    return QByteArray(1, c);
}

// What arrived, in a form fit for a log line: b'C', b'\x15', or "nothing" for a time-out.
QByteArray printable(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return QByteArrayLiteral("nothing");
    QByteArray out = QByteArrayLiteral("b'");
    for (const char c : bytes) {
        const auto u = quint8(c);
        if (u >= 0x20 && u < 0x7F && c != '\'' && c != '\\')
            out += c;
        else
            out += "\\x" + QByteArray::number(u, 16).rightJustified(2, '0');
    }
    return out + '\'';
}

} // namespace

XmodemSender::XmodemSender(ReadBytes readBytes, WriteBytes writeBytes, Mode mode, char pad)
    : m_readBytes(std::move(readBytes))
    , m_writeBytes(std::move(writeBytes))
    , m_mode(mode)
    , m_pad(pad) {}

QString XmodemSender::SendResult::describe() const {
    switch (end) {
    case End::Acknowledged:
        return {};
    case End::Cancelled:
        return QStringLiteral("cancelled by the chip");
    case End::Refused:
    case End::Silent:
        break;
    }
    // A start that runs out of retries is reported as Refused with block 0 even if nothing
    // arrived, so this test comes before those that number a block.
    if (block == 0)
        return QStringLiteral("the chip never asked for the first block");
    // Must precede the general Silent case: a failed EOT after 9 blocks has block 10 and blocks 9,
    // and would otherwise read "block 10 of 9".
    if (end == End::Silent && block > blocks)
        return QStringLiteral("no answer to the end of the transfer");
    if (end == End::Silent)
        return QStringLiteral("no answer to block %1 of %2").arg(block).arg(blocks);
    if (block > blocks)
        return QStringLiteral("the end of the transfer refused");
    return QStringLiteral("block %1 of %2 refused").arg(block).arg(blocks);
}

std::optional<int> XmodemSender::SendResult::refusedBlock() const {
    if (end == End::Refused && block >= 1 && block <= blocks)
        return block;
    return std::nullopt;
}

XmodemSender::SendResult XmodemSender::send(QIODevice& stream, int retry,
                                            std::chrono::milliseconds timeout, bool quiet,
                                            const Progress& progress) {
    const qsizetype size = dataSize();
    // Rounds up so that a partial last block counts: 1025 bytes in blocks of 1024 give (1025 +
    // 1023) / 1024 = 2. It is taken before the first read, while the stream still holds everything
    // to send.
    const int blocks = int((stream.bytesAvailable() + size - 1) / size);
    qCDebug(lcXmodem, "Begin start sequence, packet_size=%d", int(size));
    const auto start = startSequence(retry, timeout, quiet);
    if (const auto* end = std::get_if<SendResult::End>(&start))
        return {*end, 0, blocks};
    const Check check = std::get<Check>(start);

    Transfer transfer{retry, timeout, progress};
    quint8 sequence = 1;
    for (;;) {
        QByteArray data = readChunk(stream, dataSize());
        if (data.isEmpty()) {
            qCDebug(lcXmodem, "send: at EOF");
            break;
        }
        // Counted before the block is sent, so on failure it already is the 1-based number of the
        // block given up on.
        ++transfer.totalPackets;
        const QByteArray block = makeBlock(std::move(data), sequence, check);
        const SendResult::End end = sendBlock(block, sequence, transfer);
        if (end != SendResult::End::Acknowledged)
            return {end, transfer.totalPackets, blocks};
        ++sequence; // wraps from 255 to 0 as the protocol wants
    }
    const SendResult::End end = sendEot(retry, timeout);
    // The number of blocks actually sent replaces the count made up front, which keeps `block`
    // exactly one past `blocks`, the mark describe() and refusedBlock() go by.
    if (end != SendResult::End::Acknowledged)
        return {end, transfer.totalPackets + 1, transfer.totalPackets};
    return {SendResult::End::Acknowledged, 0, transfer.totalPackets};
}

void XmodemSender::abort(int count, std::chrono::milliseconds timeout) {
    for (int i = 0; i < count; ++i)
        m_writeBytes(byte(Xmodem::Can), timeout);
}

quint8 XmodemSender::checksum(QByteArrayView data, quint8 start) {
    quint8 sum = start;
    for (const char c : data)
        sum = quint8(sum + quint8(c));
    return sum;
}

// Takes a byte at a time: the register's high byte XOR the data byte picks the table entry that
// stands for eight shifts. Passing an earlier result as `start` continues it, so crc16(b,
// crc16(a)) equals the CRC of a followed by b.
quint16 XmodemSender::crc16(QByteArrayView data, quint16 start) {
    quint16 crc = start;
    for (const char c : data)
        crc = quint16((crc << 8) ^ crcTable[((crc >> 8) ^ quint8(c)) & 0xFF]);
    return crc;
}

qsizetype XmodemSender::dataSize() const {
    return m_mode == Mode::Xmodem ? Xmodem::ShortBlockData : Xmodem::LongBlockData;
}

QByteArray XmodemSender::blockHeader(qsizetype dataSize, quint8 sequence) {
    const char start = dataSize == Xmodem::ShortBlockData ? Xmodem::Soh : Xmodem::Stx;
    // The sequence number travels with its complement, the two adding up to 0xFF: 1 goes out as 01
    // FE, and 0 after the wrap as 00 FF.
    const char header[] = {start, char(sequence), char(0xFF - sequence)};
    return QByteArray(header, sizeof header);
}

QByteArray XmodemSender::blockCheck(Check check, QByteArrayView data) {
    if (check == Check::Sum)
        return byte(char(checksum(data)));
    const quint16 crc = crc16(data);
    const char bigEndian[] = {char(crc >> 8), char(crc & 0xFF)};
    return QByteArray(bigEndian, sizeof bigEndian);
}

// QIODevice reports a failed read as -1 rather than an exception; it must not pass for the end
// of the data, or a truncated image would be acknowledged as complete.
QByteArray XmodemSender::readChunk(QIODevice& stream, qsizetype size) {
    QByteArray data(size, Qt::Uninitialized);
    const qint64 got = stream.read(data.data(), size);
    if (got < 0)
        throw Failure(
            QStringLiteral("Reading the data to send failed: %1").arg(stream.errorString()));
    data.truncate(got);
    return data;
}

std::variant<XmodemSender::Check, XmodemSender::SendResult::End>
XmodemSender::startSequence(int retry, std::chrono::milliseconds timeout, bool quiet) {
    int errorCount = 0;
    bool cancel = false;
    for (;;) {
        // The wait for the receiver uses the callback's default time-out; `timeout` applies here
        // to the CANs that abort() writes.
        const QByteArray answer = m_readBytes(1, std::nullopt);
        if (answer == byte(Xmodem::Nak)) {
            qCDebug(lcXmodem, "standard checksum requested (NAK).");
            return Check::Sum;
        }
        if (answer == byte(Xmodem::CrcRequest)) {
            qCDebug(lcXmodem, "16-bit CRC requested (CRC).");
            return Check::Crc;
        }
        if (answer == byte(Xmodem::Can)) {
            // Switched off with the sender's other warnings; led by the port when boards share
            // standard error.
            if (!quiet && lcXmodem().isWarningEnabled())
                std::fputs(qUtf8Printable(diagnosticLineLabel() + "received CAN\n"), stderr);
            // Tested before the retry count, so a second CAN ends as Cancelled even on the last
            // try. The first one counts as an error like a time-out does, and the flag stays set
            // whatever arrives in between.
            if (cancel) {
                qCInfo(lcXmodem, "Transmission canceled: received 2xCAN at start-sequence");
                return SendResult::End::Cancelled;
            }
            qCDebug(lcXmodem, "cancellation at start sequence.");
            cancel = true;
        } else if (!answer.isEmpty()) {
            qCCritical(lcXmodem, "send error: expected NAK, CRC, or CAN; got %s",
                       printable(answer).constData());
        }
        if (++errorCount > retry) {
            qCInfo(lcXmodem, "send error: error_count reached %d, aborting.", retry);
            abort(2, timeout);
            return SendResult::End::Refused;
        }
    }
}

QByteArray XmodemSender::makeBlock(QByteArray data, quint8 sequence, Check check) const {
    const qsizetype size = dataSize();
    // Fills a short chunk up to the block size; a full one gets 0 pad bytes. The check below
    // covers the padding but not the header, so a 1024-byte block with CRC is 3 + 1024 + 2 = 1029
    // bytes long.
    data.append(size - data.size(), m_pad);
    return blockHeader(size, sequence) + data + blockCheck(check, data);
}

XmodemSender::SendResult::End XmodemSender::sendBlock(const QByteArray& block, quint8 sequence,
                                                      Transfer& transfer) {
    const auto report = [&transfer](int errorCount) {
        if (transfer.progress)
            transfer.progress(transfer.totalPackets, transfer.successCount, errorCount);
    };
    int errorCount = 0;
    bool answered = false;
    for (;;) {
        qCDebug(lcXmodem, "send: block %d", sequence);
        m_writeBytes(block, std::nullopt);
        const QByteArray answer = m_readBytes(1, transfer.timeout);
        if (answer == byte(Xmodem::Ack)) {
            ++transfer.successCount;
            report(errorCount);
            return SendResult::End::Acknowledged;
        }
        // Once set it stays set: a single wrong byte among many time-outs makes the outcome
        // Refused, and Silent is left for a block that got no answer at all.
        answered = answered || !answer.isEmpty();
        qCCritical(lcXmodem, "send error: expected ACK; got %s for block %d",
                   printable(answer).constData(), sequence);
        report(++errorCount);
        // The first try is not a retry: with `retry` 16 the same bytes, same sequence number
        // included, go out up to 17 times before the CANs follow.
        if (errorCount > transfer.retry) {
            qCCritical(lcXmodem, "send error: NAK received %d times, aborting.", errorCount);
            abort(2, transfer.timeout);
            return answered ? SendResult::End::Refused : SendResult::End::Silent;
        }
    }
}

XmodemSender::SendResult::End XmodemSender::sendEot(int retry, std::chrono::milliseconds timeout) {
    int errorCount = 0;
    bool answered = false;
    for (;;) {
        qCDebug(lcXmodem, "sending EOT, awaiting ACK");
        m_writeBytes(byte(Xmodem::Eot), std::nullopt);
        const QByteArray answer = m_readBytes(1, timeout);
        if (answer == byte(Xmodem::Ack)) {
            qCInfo(lcXmodem, "Transmission successful (ACK received).");
            return SendResult::End::Acknowledged;
        }
        // Kept as in sendBlock(), so that send() can tell a refused EOT from a line that fell
        // silent after the data.
        answered = answered || !answer.isEmpty();
        qCCritical(lcXmodem, "send error: expected ACK; got %s", printable(answer).constData());
        if (++errorCount > retry) {
            qCWarning(lcXmodem, "EOT was not ACKd, aborting transfer");
            abort(2, timeout);
            return answered ? SendResult::End::Refused : SendResult::End::Silent;
        }
    }
}
