#include "values/GainTable.h"

#include "values/Failure.h"
#include "values/HexDigits.h"

#include <QRegularExpression>
#include <QStringList>

GainTable GainTable::defaults() {
    constexpr int kRuns = 3;
    constexpr int kRunLength = 28;
    QByteArray bytes;
    for (int run = 0; run < kRuns; ++run) {
        for (int i = 0; i < kRunLength; ++i)
            bytes.append(char(i == 1 ? 0x66 : i == 3 ? 0x60 : 0x74));
    }
    return GainTable(bytes);
}

namespace {
// A run of hex digits, "0x" prefixes allowed, as the table's bytes.
QByteArray bytesOfDigits(const QString& text) {
    QString digits = text;
    digits.remove(QLatin1String("0x"), Qt::CaseInsensitive);
    try {
        return HexDigits::toBytes(digits);
    } catch (const Failure& failure) {
        throw Failure(
            QStringLiteral("Gain text is not a list of hex bytes: %1").arg(failure.text()));
    }
}

// One value of a list: one or two hex digits after an optional "0x".
char byteOfValue(const QString& value) {
    const QString digits =
        value.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? value.mid(2) : value;
    bool ok = false;
    const uint byte = digits.toUInt(&ok, 16);
    if (!ok || digits.size() > 2 || digits.startsWith(QLatin1Char('+')))
        throw Failure(QStringLiteral("Gain text value '%1' is not a byte").arg(value));
    return char(byte);
}
} // namespace

// A list is counted by its values, so a value of three digits or a lost separator cannot make
// up the count of bytes; one run without separators is taken as digit pairs.
GainTable GainTable::fromText(const QString& text) {
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    const QStringList values = text.split(separators, Qt::SkipEmptyParts);
    QByteArray bytes;
    if (values.size() == 1) {
        bytes = bytesOfDigits(values.first());
        if (bytes.size() != Size)
            throw Failure(QStringLiteral("Gain text gives %1 bytes; the gain table needs %2")
                              .arg(bytes.size())
                              .arg(Size));
        return GainTable(bytes);
    }
    if (values.size() != Size)
        throw Failure(QStringLiteral("Gain text gives %1 values; the gain table needs %2")
                          .arg(values.size())
                          .arg(Size));
    for (const QString& value : values)
        bytes.append(byteOfValue(value));
    return GainTable(bytes);
}

std::optional<GainTable> GainTable::fromReply(const QString& replyLine) {
    const QString digits = replyLine.trimmed().mid(ReplyPrefix);
    if (digits.size() != 2 * Size)
        return std::nullopt;
    try {
        return GainTable(HexDigits::toBytes(digits));
    } catch (const Failure&) {
        return std::nullopt;
    }
}

QString GainTable::hex() const {
    return QString::fromLatin1(m_bytes.toHex().toUpper());
}

QString GainTable::text() const {
    QStringList values;
    for (const char byte : m_bytes)
        values << QStringLiteral("0x%1").arg(uchar(byte), 2, 16, QLatin1Char('0'));
    return values.join(QStringLiteral(", "));
}

// The whole table: the log is the user's only view of it before it is overwritten.
QString GainTable::shownInLog() const {
    return hex();
}

QString GainTable::shownInLog(const QString& replyLine) {
    return replyLine.trimmed().mid(ReplyPrefix);
}

QString defaultGainText() {
    return GainTable::defaults().text();
}
