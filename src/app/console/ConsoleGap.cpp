#include "console/ConsoleGap.h"

namespace {
// Where the drawn end starts: after a line feed near the cut, else at the next character.
qsizetype drawnFrom(const QByteArray& text) {
    const qsizetype cut = text.size() - ConsoleGap::kDrawable;
    const qsizetype newline = text.indexOf('\n', cut);
    if (newline >= 0 && newline + 1 < text.size())
        return newline + 1;
    qsizetype from = cut;
    while (from < text.size() && (uchar(text[from]) & 0xC0) == 0x80)
        ++from;
    return from;
}

QByteArray amount(qsizetype bytes) {
    if (bytes < 1000 * 1000)
        return QByteArray::number(bytes) + " bytes";
    return QByteArray::number(double(bytes) / 1e6, 'f', 1) + " MB";
}
} // namespace

QByteArray ConsoleGap::fit(const QByteArray& text) {
    if (text.size() <= kDrawable)
        return text;
    const qsizetype from = drawnFrom(text);
    return "\n\xe2\x80\xa6 " + amount(from) + " not shown\n" + text.mid(from);
}
