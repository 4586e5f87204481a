#pragma once

#include <QByteArray>
#include <QStringList>

// One line of RFC 4180 CSV in UTF-8, ended by CRLF: a cell with a comma, a quote or a line
// break is quoted, its quotes doubled. A cell that a spreadsheet would take for a formula
// (beginning with '=', '+', '-', '@', a tab or a CR) is prefixed with "'" and so shown as text.
QByteArray csvLine(const QStringList& cells);
