/*
 * Sends a stream over two byte callbacks in blocks of 128 or 1024 bytes, each repeated until it is
 * acknowledged or the retries run out. send() turns the mode string into a block size, lets
 * startSequence() learn which check the receiver wants, then reads, frames and sends block after
 * block and ends with sendEot(). A helper that gives up has already sent two CANs through abort(),
 * so send() just translates its result into a SendResult. Read failures and an unknown mode leave
 * as Failure instead.
 */
#include "link/xmodem/xmodem.h"

#include "Diagnostics.h"
#include "Failure.h"

#include <array>
#include <cstdio>

Q_LOGGING_CATEGORY(lcXmodem, "xmodem.XMODEM", QtWarningMsg)

namespace {

// Precomputes the eight shift steps for each possible byte. Entry 2 starts as 0x0200, is 0x8000
// after six shifts, 0x1021 after the seventh and 0x2042 after the eighth.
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
// Stops the build if a change to the polynomial or the shift loop alters the table, before a
// receiver gets to reject the blocks.
static_assert(crcTable[1] == 0x1021 && crcTable[255] == 0x1EF0);

// Makes a control byte comparable with what m_getc returned; an empty answer differs from each of
// them.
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

XMODEM::XMODEM(ReadFn getc, WriteFn putc, QString mode, char pad)
    : m_getc(std::move(getc))
    , m_putc(std::move(putc))
    , m_mode(std::move(mode))
    , m_pad(pad) {}

// The string has to stay one that packetSizeFor() knows, since the mode is checked in send() and
// not on construction.
XMODEM XMODEM1k(XMODEM::ReadFn getc, XMODEM::WriteFn putc, char pad) {
    return XMODEM(std::move(getc), std::move(putc), QStringLiteral("xmodem1k"), pad);
}

QString XMODEM::SendResult::describe() const {
    switch (end) {
    case End::Acknowledged:
        return {};
    case End::Cancelled:
        return QStringLiteral("cancelled by the chip");
    case End::Refused:
        break;
    }
    // Block 0 comes from startSequence() running out of retries. It needs its own text because 0
    // is not past `blocks` and would be worded as a numbered block.
    if (block == 0)
        return QStringLiteral("the chip never asked for the first block");
    if (block > blocks)
        return QStringLiteral("the end of the transfer refused");
    return QStringLiteral("block %1 of %2 refused").arg(block).arg(blocks);
}

XMODEM::SendResult XMODEM::send(QIODevice& stream, int retry, std::chrono::milliseconds timeout,
                                bool quiet, const Callback& callback) {
    // Looked up before anything is written or read, so an unknown mode raises Failure with the
    // line and the stream untouched.
    const int packetSize = packetSizeFor(m_mode);
    // Rounds up to whole blocks: 300 bytes at 128 per block give (300 + 127) / 128 = 3, the last
    // one holding 44 bytes of data.
    const int blocks = int((stream.bytesAvailable() + packetSize - 1) / packetSize);
    qCDebug(lcXmodem, "Begin start sequence, packet_size=%d", packetSize);
    const auto start = startSequence(retry, timeout, quiet);
    if (const auto* end = std::get_if<SendResult::End>(&start))
        return {*end, 0, blocks};
    const Check check = std::get<Check>(start);

    Transfer transfer{retry, timeout, callback};
    quint8 sequence = 1;
    for (;;) {
        QByteArray data = readChunk(stream, packetSize);
        if (data.isEmpty()) {
            qCDebug(lcXmodem, "send: at EOF");
            break;
        }
        // Raised ahead of sendBlock() so that both the progress callback and a refusal name the
        // current block, counting from 1.
        ++transfer.totalPackets;
        const QByteArray block = makeBlock(std::move(data), packetSize, sequence, check);
        if (!sendBlock(block, sequence, transfer))
            return {SendResult::End::Refused, transfer.totalPackets, blocks};
        ++sequence; // wraps from 255 to 0 as the protocol wants
    }
    // The end is reported as the block after the last one sent: with 3 blocks out, a refused EOT
    // gives block 4 of 3, which describe() recognises by block > blocks.
    if (!sendEot(retry, timeout))
        return {SendResult::End::Refused, transfer.totalPackets + 1, transfer.totalPackets};
    return {SendResult::End::Acknowledged, 0, transfer.totalPackets};
}

void XMODEM::abort(int count, std::chrono::milliseconds timeout) {
    for (int i = 0; i < count; ++i)
        m_putc(byte(CAN), timeout);
}

// Sums modulo 256, so 0xFF followed by 0x02 gives 0x01. The inner cast keeps a byte above 0x7F
// from being added as a negative number.
quint8 XMODEM::calc_checksum(QByteArrayView data, quint8 checksum) {
    for (const char c : data)
        checksum = quint8(checksum + quint8(c));
    return checksum;
}

quint16 XMODEM::calc_crc(QByteArrayView data, quint16 crc) {
    for (const char c : data)
        crc = quint16((crc << 8) ^ crcTable[((crc >> 8) ^ quint8(c)) & 0xFF]);
    return crc;
}

int XMODEM::packetSizeFor(const QString& mode) {
    if (mode == QLatin1String("xmodem1k"))
        return 1024;
    if (mode == QLatin1String("xmodem"))
        return 128;
    throw Failure(QStringLiteral("Invalid mode specified: '%1'").arg(mode));
}

QByteArray XMODEM::_make_send_header(int packetSize, quint8 sequence) {
    Q_ASSERT_X(packetSize == 128 || packetSize == 1024, "XMODEM", "packet size must be 128/1024");
    const char start = packetSize == 128 ? SOH : STX;
    // Second and third byte always add up to 0xFF, for example 05 FA, which lets the receiver
    // notice a damaged sequence number.
    const char header[] = {start, char(sequence), char(0xFF - sequence)};
    return QByteArray(header, sizeof header);
}

QByteArray XMODEM::_make_send_checksum(Check check, QByteArrayView data) {
    if (check == Check::Sum)
        return byte(char(calc_checksum(data)));
    const quint16 crc = calc_crc(data);
    // High byte first: a CRC of 0x3331 is sent as 33 31, whatever the byte order of the machine.
    const char bigEndian[] = {char(crc >> 8), char(crc & 0xFF)};
    return QByteArray(bigEndian, sizeof bigEndian);
}

// QIODevice reports a failed read as -1 rather than an exception; it must not pass for the end
// of the data, or a truncated image would be acknowledged as complete.
QByteArray XMODEM::readChunk(QIODevice& stream, int size) {
    QByteArray data(size, Qt::Uninitialized);
    const qint64 got = stream.read(data.data(), size);
    if (got < 0)
        throw Failure(
            QStringLiteral("Reading the data to send failed: %1").arg(stream.errorString()));
    // Cuts off the uninitialized tail. A read of 0 bytes leaves an empty array, which is how
    // send() sees the end of the data.
    data.truncate(got);
    return data;
}

std::variant<XMODEM::Check, XMODEM::SendResult::End>
XMODEM::startSequence(int retry, std::chrono::milliseconds timeout, bool quiet) {
    int errorCount = 0;
    bool cancel = false;
    for (;;) {
        const QByteArray answer = m_getc(1, std::nullopt);
        if (answer == byte(NAK)) {
            qCDebug(lcXmodem, "standard checksum requested (NAK).");
            return Check::Sum;
        }
        if (answer == byte(CRC)) {
            qCDebug(lcXmodem, "16-bit CRC requested (CRC).");
            return Check::Crc;
        }
        if (answer == byte(CAN)) {
            // Switched off with the sender's other warnings; led by the port when boards share
            // standard error.
            if (!quiet && lcXmodem().isWarningEnabled())
                std::fputs(qUtf8Printable(diagnosticLineLabel() + "received CAN\n"), stderr);
            // Two CANs are needed, so one stray byte does not end the transfer; other answers
            // between them do not reset the flag. No abort() follows here, as it was the receiver
            // that cancelled.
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
        // Time-outs, unexpected bytes and the first CAN all land here. With `retry` 2 the third of
        // them gives up.
        if (++errorCount > retry) {
            qCInfo(lcXmodem, "send error: error_count reached %d, aborting.", retry);
            abort(2, timeout);
            return SendResult::End::Refused;
        }
    }
}

QByteArray XMODEM::makeBlock(QByteArray data, int packetSize, quint8 sequence, Check check) const {
    // Has to come before the check is computed, as the check covers the pad bytes too. 44 bytes in
    // a 128-byte block get 84 of them, and with a one-byte checksum the whole block is 3 + 128 + 1
    // = 132 bytes.
    data.append(packetSize - data.size(), m_pad);
    return _make_send_header(packetSize, sequence) + data + _make_send_checksum(check, data);
}

bool XMODEM::sendBlock(const QByteArray& block, quint8 sequence, Transfer& transfer) {
    const auto report = [&transfer](int errorCount) {
        if (transfer.callback)
            transfer.callback(transfer.totalPackets, transfer.successCount, errorCount);
    };
    int errorCount = 0;
    for (;;) {
        qCDebug(lcXmodem, "send: block %d", sequence);
        m_putc(block, std::nullopt);
        const QByteArray answer = m_getc(1, transfer.timeout);
        if (answer == byte(ACK)) {
            ++transfer.successCount;
            // On success the callback gets the errors this block took, 0 if the first try was
            // acknowledged; the count starts afresh with the next block.
            report(errorCount);
            return true;
        }
        qCCritical(lcXmodem, "send error: expected ACK; got %s for block %d",
                   printable(answer).constData(), sequence);
        report(++errorCount);
        // Whatever is not an ACK, a time-out included, brought us here and leads to the identical
        // block being sent again, so `retry` + 1 tries are made in total.
        if (errorCount > transfer.retry) {
            qCCritical(lcXmodem, "send error: NAK received %d times, aborting.", errorCount);
            abort(2, transfer.timeout);
            return false;
        }
    }
}

bool XMODEM::sendEot(int retry, std::chrono::milliseconds timeout) {
    int errorCount = 0;
    for (;;) {
        qCDebug(lcXmodem, "sending EOT, awaiting ACK");
        // Repeated like a block but without a progress report, so the callback's last call is the
        // one for the final block.
        m_putc(byte(EOT), std::nullopt);
        const QByteArray answer = m_getc(1, timeout);
        if (answer == byte(ACK)) {
            qCInfo(lcXmodem, "Transmission successful (ACK received).");
            return true;
        }
        qCCritical(lcXmodem, "send error: expected ACK; got %s", printable(answer).constData());
        if (++errorCount > retry) {
            qCWarning(lcXmodem, "EOT was not ACKd, aborting transfer");
            abort(2, timeout);
            return false;
        }
    }
}
