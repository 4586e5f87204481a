#include "console/ConsoleGap.h"

#include <QCoreApplication>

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

// Exact below a megabyte, so that a count of every byte adds up.
QString amount(qsizetype bytes) {
    if (bytes < 1000 * 1000)
        return QCoreApplication::translate("MainWindow", "%1 字节").arg(bytes);
    return QStringLiteral("%1 MB").arg(double(bytes) / 1e6, 0, 'f', 1);
}

QString gapLine(qsizetype bytes, ConsoleGap::LeftOut leftOut) {
    if (leftOut == ConsoleGap::LeftOut::InLogFile)
        return QCoreApplication::translate("MainWindow", "… %1未显示；全部内容都在日志文件中")
            .arg(amount(bytes));
    return QCoreApplication::translate("MainWindow", "… %1未显示").arg(amount(bytes));
}
} // namespace

QByteArray ConsoleGap::fit(const QByteArray& text, LeftOut leftOut) {
    if (text.size() <= kDrawable)
        return text;
    const qsizetype from = drawnFrom(text);
    return '\n' + gapLine(from, leftOut).toUtf8() + '\n' + text.mid(from);
}
