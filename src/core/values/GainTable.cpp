#include "GainTable.h"

#include "Failure.h"
#include "HexDigits.h"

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

GainTable GainTable::fromText(const QString& text) {
    QString digits = text;
    digits.remove(QLatin1Char(' '))
        .remove(QLatin1String("0x"), Qt::CaseInsensitive)
        .remove(QLatin1Char(','));
    QByteArray bytes;
    try {
        bytes = HexDigits::toBytes(digits);
    } catch (const Failure& failure) {
        throw Failure(
            QStringLiteral("Gain text is not a list of hex bytes: %1").arg(failure.text()));
    }
    if (bytes.size() != Size)
        throw Failure(QStringLiteral("Gain text gives %1 bytes; the gain table needs %2")
                          .arg(bytes.size())
                          .arg(Size));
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
