/*
 * Collects rows and lays them out as aligned text. addRow() makes cells printable as they are
 * stored, and text() measures titles and rows before line() pads each one to those widths.
 */
#include "views/TextTable.h"

#include "values/PrintableName.h"

TextTable::TextTable(const QList<Column>& columns)
    : m_columns(columns) {}

void TextTable::addRow(const QStringList& cells) {
    QStringList shown;
    // Converted before text() measures them, so the widths count the characters really shown.
    for (const QString& cell : cells)
        shown << printableName(cell);
    m_rows << shown;
}

QString TextTable::text() const {
    QStringList titles;
    QList<qsizetype> widths;
    for (const Column& column : m_columns) {
        titles << column.title;
        widths << column.title.size();
    }
    for (const QStringList& row : m_rows) {
        // Cells beyond the last column are neither measured nor printed.
        for (qsizetype i = 0; i < row.size() && i < widths.size(); ++i)
            widths[i] = qMax(widths[i], row.at(i).size());
    }
    QString text = line(titles, widths);
    for (const QStringList& row : m_rows)
        text += line(row, widths);
    return text;
}

QString TextTable::line(const QStringList& cells, const QList<qsizetype>& widths) const {
    QStringList padded;
    for (qsizetype i = 0; i < m_columns.size(); ++i) {
        // value() gives an empty text for a missing cell, so a short row is padded instead of read
        // out of range.
        const QString cell = cells.value(i);
        const int width = int(widths.at(i));
        padded << (m_columns.at(i).alignRight ? cell.rightJustified(width)
                                              : cell.leftJustified(width));
    }
    QString text = padded.join(QStringLiteral("  "));
    while (text.endsWith(' '))
        text.chop(1);
    return text + '\n';
}
