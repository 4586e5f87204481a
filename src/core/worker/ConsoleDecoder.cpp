#include "worker/ConsoleDecoder.h"

#include <cstring>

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
qsizetype validSequenceAt(const char* data, qsizetype size, qsizetype at) {
    const auto lead = uchar(data[at]);
    const int length = sequenceLength(lead);
    if (length == 1 || at + length > size)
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

// Neither a CR nor a NUL is shown: a NUL is nothing on a terminal, yet it ends the text for
// tools that read C strings and makes a log a "binary file" to grep. The text after it stays.
bool dropped(char byte) {
    return byte == '\r' || byte == '\0';
}

// The plain ASCII run from `at` on that is kept as it is: everything short of a dropped byte
// or a byte above 0x7F.
qsizetype plainRun(const char* data, qsizetype size, qsizetype at) {
    qsizetype end = at;
    while (end < size && uchar(data[end]) < 0x80 && !dropped(data[end]))
        ++end;
    return end - at;
}

// Only well-formed characters are kept, so a U+FFFD that the chip itself sent is told apart
// from one a decoder would put in place of broken bytes. Runs of plain text are copied whole,
// as a flood of ASCII is the common case.
QByteArray wellFormed(const char* data, qsizetype size) {
    QByteArray kept(size, Qt::Uninitialized);
    char* out = kept.data();
    for (qsizetype at = 0; at < size;) {
        const qsizetype plain = plainRun(data, size, at);
        std::memcpy(out, data + at, size_t(plain));
        out += plain;
        at += plain;
        if (at == size)
            break;
        const qsizetype length = dropped(data[at]) ? 0 : validSequenceAt(data, size, at);
        std::memcpy(out, data + at, size_t(length));
        out += length;
        at += length == 0 ? 1 : length;
    }
    kept.truncate(out - kept.constData());
    return kept;
}
} // namespace

QByteArray ConsoleDecoder::decode(const QByteArray& bytes) {
    const QByteArray data = m_pending.isEmpty() ? bytes : m_pending + bytes;
    const int keep = incompleteTail(data);
    m_pending = data.right(keep);
    return wellFormed(data.constData(), data.size() - keep);
}
