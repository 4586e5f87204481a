#pragma once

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
class XMODEM {
public:
    static constexpr char SOH = 0x01;
    static constexpr char STX = 0x02;
    static constexpr char EOT = 0x04;
    static constexpr char ACK = 0x06;
    static constexpr char NAK = 0x15;
    static constexpr char CAN = 0x18;
    static constexpr char CRC = 0x43;

    using Timeout = std::optional<std::chrono::milliseconds>; // nullopt: the callback's own default
    using ReadFn = std::function<QByteArray(int size, Timeout timeout)>; // empty = nothing arrived
    using WriteFn = std::function<void(const QByteArray& data, Timeout timeout)>;
    using Callback = std::function<void(int totalPackets, int successCount, int errorCount)>;

    // How a send ended. A refusal names the block given up on: 0 when the receiver never asked
    // for the start, one past the last block for the end of transmission.
    struct SendResult {
        enum class End { Acknowledged, Cancelled, Refused };
        End end = End::Acknowledged;
        int block = 0;
        int blocks = 0; // the image's blocks

        bool acknowledged() const { return end == End::Acknowledged; }
        // "block 3 refused", "cancelled by the receiver", ...; empty when acknowledged.
        QString describe() const;
    };

    XMODEM(ReadFn getc, WriteFn putc, QString mode = QStringLiteral("xmodem1k"), char pad = 0x1A);

    // Acknowledged once every block and the EOT were; else the receiver cancelled or the retries
    // ran out. Errors of the callbacks or the stream pass through unchanged.
    SendResult send(QIODevice& stream, int retry = 16,
                    std::chrono::milliseconds timeout = std::chrono::seconds(60),
                    bool quiet = false, const Callback& callback = {});
    void abort(int count = 2, std::chrono::milliseconds timeout = std::chrono::seconds(60));

    static quint8 calc_checksum(QByteArrayView data, quint8 checksum = 0);
    static quint16 calc_crc(QByteArrayView data, quint16 crc = 0);

private:
    enum class Check { Sum, Crc };

    // Per-call state of one data phase; nothing of it outlives send().
    struct Transfer {
        int retry;
        std::chrono::milliseconds timeout;
        const Callback& callback;
        int totalPackets = 0;
        int successCount = 0;
    };

    static int packetSizeFor(const QString& mode);
    static QByteArray _make_send_header(int packetSize, quint8 sequence);
    static QByteArray _make_send_checksum(Check check, QByteArrayView data);
    static QByteArray readChunk(QIODevice& stream, int size);

    // The check the receiver asked for, or how the start ended when it asked for none.
    std::variant<Check, SendResult::End> startSequence(int retry, std::chrono::milliseconds timeout,
                                                       bool quiet);
    QByteArray makeBlock(QByteArray data, int packetSize, quint8 sequence, Check check) const;
    bool sendBlock(const QByteArray& block, quint8 sequence, Transfer& transfer);
    bool sendEot(int retry, std::chrono::milliseconds timeout);

    ReadFn m_getc;
    WriteFn m_putc;
    QString m_mode;
    char m_pad;
};

XMODEM XMODEM1k(XMODEM::ReadFn getc, XMODEM::WriteFn putc, char pad = 0x1A);
