#include "worker/ConsoleDecoder.h"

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
    for (int back = 1; back <= 3 && back <= data.size(); ++back) {
        const auto byte = uchar(data[data.size() - back]);
        if ((byte & 0xC0) == 0x80)
            continue;
        return sequenceLength(byte) > back ? back : 0;
    }
    return 0;
}

// The length of the well-formed UTF-8 character at `at`, or 0 when the bytes there form none.
// The second byte's range excludes overlong forms, surrogates and values past U+10FFFF.
qsizetype validSequenceAt(const QByteArray& data, qsizetype at) {
    const auto lead = uchar(data[at]);
    if (lead < 0x80)
        return 1;
    const int length = sequenceLength(lead);
    if (length == 1 || at + length > data.size())
        return 0;
    const auto second = uchar(data[at + 1]);
    const uchar low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    const uchar high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    if (second < low || second > high)
        return 0;
    for (int i = 2; i < length; ++i) {
        if ((uchar(data[at + i]) & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

// Only well-formed characters are kept, so a U+FFFD that the chip itself sent is told apart
// from one a decoder would put in place of broken bytes.
QByteArray wellFormed(const QByteArray& data) {
    QByteArray kept;
    kept.reserve(data.size());
    for (qsizetype at = 0; at < data.size();) {
        const qsizetype length = validSequenceAt(data, at);
        if (length == 0) {
            ++at;
            continue;
        }
        kept.append(data.constData() + at, length);
        at += length;
    }
    return kept;
}
} // namespace

QString ConsoleDecoder::decode(const QByteArray& bytes) {
    QByteArray data = m_pending + bytes;
    const int keep = incompleteTail(data);
    m_pending = data.right(keep);
    data.chop(keep);
    QString text = QString::fromUtf8(wellFormed(data));
    text.remove(QLatin1Char('\r'));
    return text;
}
