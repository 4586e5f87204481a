#pragma once

#include "values/Xmodem.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QLoggingCategory>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <variant>

Q_DECLARE_LOGGING_CATEGORY(lcXmodem)

// XMODEM / XMODEM-1K sender. It only sees two byte callbacks and a stream, so a serial port,
// a pseudo-terminal or a scripted test receiver are interchangeable.
class XmodemSender {
public:
    // The size of the data blocks: 128 bytes, or 1024 (XMODEM-1K).
    enum class Mode { Xmodem, Xmodem1k };

    using Timeout = std::optional<std::chrono::milliseconds>; // nullopt: the callback's own default
    using ReadBytes = std::function<QByteArray(int size, Timeout timeout)>; // empty: none came
    using WriteBytes = std::function<void(const QByteArray& data, Timeout timeout)>;
    using Progress = std::function<void(int totalPackets, int successCount, int errorCount)>;

    // How a send ended. A refusal names the block given up on: 0 when the receiver never asked
    // for the start, one past the last block for the end of transmission. A block or end given
    // up on without a single answer to any of its tries ends Silent: the line fell silent, the
    // receiver refused nothing.
    struct SendResult {
        enum class End { Acknowledged, Cancelled, Refused, Silent };
        End end = End::Acknowledged;
        int block = 0;
        int blocks = 0; // the image's blocks

        bool acknowledged() const { return end == End::Acknowledged; }
        // "block 3 of 9 refused", "cancelled by the chip", "no answer to block 3 of 9", ...;
        // empty when acknowledged.
        QString describe() const;
        // The image's block the retries ran out on; none for the first request or the end.
        std::optional<int> refusedBlock() const;
    };

    XmodemSender(ReadBytes readBytes, WriteBytes writeBytes, Mode mode = Mode::Xmodem1k,
                 char pad = Xmodem::Pad);

    // Acknowledged once every block and the EOT were; else the receiver cancelled or the retries
    // ran out. Errors of the callbacks or the stream pass through unchanged.
    SendResult send(QIODevice& stream, int retry = 16,
                    std::chrono::milliseconds timeout = std::chrono::seconds(60),
                    bool quiet = false, const Progress& progress = {});
    // Cancels the transfer on the receiver's side.
    void abort(int count = 2, std::chrono::milliseconds timeout = std::chrono::seconds(60));

    static quint8 checksum(QByteArrayView data, quint8 start = 0);
    // CRC-16 with XMODEM's polynomial, continued from `start`.
    static quint16 crc16(QByteArrayView data, quint16 start = 0);

private:
    enum class Check { Sum, Crc };

    // Per-call state of one data phase; nothing of it outlives send().
    struct Transfer {
        int retry;
        std::chrono::milliseconds timeout;
        const Progress& progress;
        int totalPackets = 0;
        int successCount = 0;
    };

    static QByteArray blockHeader(qsizetype dataSize, quint8 sequence);
    static QByteArray blockCheck(Check check, QByteArrayView data);
    static QByteArray readChunk(QIODevice& stream, qsizetype size);

    qsizetype dataSize() const;
    // The check the receiver asked for, or how the start ended when it asked for none.
    std::variant<Check, SendResult::End> startSequence(int retry, std::chrono::milliseconds timeout,
                                                       bool quiet);
    QByteArray makeBlock(QByteArray data, quint8 sequence, Check check) const;
    // Acknowledged, or how the tries ran out: Refused, or Silent when none was answered.
    SendResult::End sendBlock(const QByteArray& block, quint8 sequence, Transfer& transfer);
    SendResult::End sendEot(int retry, std::chrono::milliseconds timeout);

    ReadBytes m_readBytes;
    WriteBytes m_writeBytes;
    Mode m_mode;
    char m_pad;
};
