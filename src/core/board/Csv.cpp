/*
 * Builds one CSV line, handling each cell on its own before joining them with commas.
 */
#include "board/Csv.h"

namespace {
bool looksLikeFormula(const QString& cell) {
    static const QString starts = QStringLiteral("=+-@\t\r");
    return !cell.isEmpty() && starts.contains(cell.front());
}

QByteArray csvCell(const QString& cell) {
    // The apostrophe goes on before quoting and so lands inside the quotes: =A,1 becomes "'=A,1".
    // A negative number is prefixed too: -5 becomes '-5.
    QByteArray bytes = (looksLikeFormula(cell) ? QStringLiteral("'") + cell : cell).toUtf8();
    if (!bytes.contains(',') && !bytes.contains('"') && !bytes.contains('\n') &&
        !bytes.contains('\r'))
        return bytes;
    return '"' + bytes.replace('"', "\"\"") + '"';
}
} // namespace

QByteArray csvLine(const QStringList& cells) {
    QByteArray line;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i > 0)
            line += ',';
        line += csvCell(cells.at(i));
    }
    return line + "\r\n";
}
