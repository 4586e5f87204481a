#pragma once

#include "board/BoardRecord.h"
#include "sql/SqlSupport.h"

#include <QStringList>
#include <QVariantList>

// A BoardRecord as a row of `boards`, made from BoardColumns: the SQL to write and read it, its
// values in column order, and its cells as text for export. Timestamps travel as ISO 8601 UTC text
// in both databases.
namespace BoardRow {
// id first, then every column in the table's order.
QStringList columnNames();
// Inserts one attempt; an attempt key already there leaves the row as it was.
QString insertSql(SqlDialect dialect);
// Every column, in columnNames() order; a WHERE clause may follow.
QString selectSql(SqlDialect dialect);
// The values insertSql() binds: every column but id.
QVariantList values(const BoardRecord& record);
// The current row of a query made from selectSql(); throws Failure on a value it cannot read.
BoardRecord read(const QSqlQuery& query);
// The cells of an export line, null as empty, in columnNames() order.
QStringList texts(const BoardRecord& record);
// In SQL, a bound timestamp value for a comparison.
QString timestampParameter(SqlDialect dialect);
} // namespace BoardRow
