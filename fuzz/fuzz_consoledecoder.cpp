// The console decoder: however the bytes are cut into reads, the text is the same, holds no
// carriage return, and is well-formed UTF-8.
#include "FuzzCheck.h"
#include "worker/ConsoleDecoder.h"

#include <QString>

namespace {

// The input cut into reads at the offsets its first byte chooses.
QByteArray decodeInReads(const QByteArray& bytes, quint8 cuts) {
    ConsoleDecoder decoder;
    QByteArray text;
    qsizetype at = 0;
    for (qsizetype length = 1 + cuts % 7; at < bytes.size(); length = 1 + (length * 5 + cuts) % 9) {
        text += decoder.decode(bytes.mid(at, length));
        at += length;
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const QByteArray bytes = fuzzInput(data + 1, size - 1);
    ConsoleDecoder whole;
    const QByteArray text = whole.decode(bytes);
    require(decodeInReads(bytes, data[0]) == text, "the same text however the reads are cut",
            bytes);
    require(!text.contains('\r'), "no carriage return", bytes);
    require(QString::fromUtf8(text).toUtf8() == text, "well-formed text", bytes);
    const QByteArray replacement("\xEF\xBF\xBD");
    require(bytes.contains(replacement) || !text.contains(replacement),
            "no replacement character the chip did not send", bytes);
    return 0;
}
