#pragma once

#include <QByteArray>
#include <QStringList>

// One line of RFC 4180 CSV in UTF-8, ended by CRLF: a cell with a comma, a quote or a line
// break is quoted, its quotes doubled.
QByteArray csvLine(const QStringList& cells);
