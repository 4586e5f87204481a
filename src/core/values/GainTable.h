#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The chip's radio gain table: 84 bytes, parsed once where its text comes in (the settings,
// the command line, the chip's reply, the backup file).
class GainTable {
public:
    static constexpr int Size = 84;
    // The chip's reply line: this many characters, then the table as hex digits.
    static constexpr int ReplyPrefix = 2;

    // The table the chip ships with: "0x74, 0x66, ..." (three runs of 28 bytes).
    static GainTable defaults();
    // Values such as "0x74, 0x66, ...", separated by commas or blanks, "0x"/"0X" optional:
    // exactly 84 of them, each a byte; or one run of 168 hex digits. Raises Failure saying
    // what is wrong.
    static GainTable fromText(const QString& text);
    // The prefix, then 168 hex digits, line end allowed; nothing when the line is not one.
    static std::optional<GainTable> fromReply(const QString& replyLine);

    const QByteArray& bytes() const { return m_bytes; }
    // Upper-case hex digits, no separators.
    QString hex() const;
    // The form the settings file keeps: "0x74, 0x66, ...".
    QString text() const;
    // What the log's gain lines show of the table.
    QString shownInLog() const;
    // The same part of a reply line as it arrived, for a reply that is not a table.
    static QString shownInLog(const QString& replyLine);

    bool operator==(const GainTable& other) const { return m_bytes == other.m_bytes; }

private:
    explicit GainTable(QByteArray bytes)
        : m_bytes(std::move(bytes)) {}

    QByteArray m_bytes;
};

// The settings' first-run value.
QString defaultGainText();
