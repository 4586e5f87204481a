#pragma once

#include <QList>
#include <QStringList>

// Columns of text for a terminal, each as wide as its widest cell, two spaces apart. The cells
// come from outside (another program may have written the ledger): their control characters
// are spelled out, never sent for the terminal to act on.
class TextTable {
public:
    struct Column {
        QString title;
        bool alignRight = false;
    };

    explicit TextTable(const QList<Column>& columns);

    void addRow(const QStringList& cells);
    // Every line ends with '\n'; trailing spaces are dropped.
    QString text() const;

private:
    QString line(const QStringList& cells, const QList<qsizetype>& widths) const;

    QList<Column> m_columns;
    QList<QStringList> m_rows;
};
