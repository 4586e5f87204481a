/*
 * Decodes UTF-8 that arrives in chunks. decode() holds back an unfinished character in m_pending
 * and puts it before the next chunk.
 */
#include "ConsoleDecoder.h"

namespace {
int sequenceLength(uchar lead) {
    if (lead >= 0xF5)
        return 1;
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC2)
        return 2;
    return 1;
}

// Bytes at the end that may still become a character once the next chunk arrives.
int incompleteTail(const QByteArray& data) {
    // For data ending in E2 82, the walk passes 82 and finds lead E2, which needs three bytes but
    // has two, so two are kept.
    for (int back = 1; back <= 3 && back <= data.size(); ++back) {
        const auto byte = uchar(data[data.size() - back]);
        if ((byte & 0xC0) == 0x80)
            continue;
        return sequenceLength(byte) > back ? back : 0;
    }
    return 0;
}
} // namespace

QString ConsoleDecoder::decode(const QByteArray& bytes) {
    QByteArray data = m_pending + bytes;
    const int keep = incompleteTail(data);
    m_pending = data.right(keep);
    data.chop(keep);
    QString text = QString::fromUtf8(data);
    // Drops what could not be decoded.
    text.remove(QChar::ReplacementCharacter);
    text.remove(QLatin1Char('\r'));
    return text;
}
