#pragma once

#include "board/BoardRecord.h"

#include <QVariant>
#include <vector>

// How a column is stored: the SQL type in each database, the JSON type of the report line.
enum class ColumnType { Text, Integer, BigInteger, Real, Timestamp, Outcome };

// One fact about a board attempt, as every form of a record names it. A null QVariant stands for
// a fact not known: SQL NULL, JSON null, an empty CSV cell.
struct BoardColumn {
    const char* sqlName;
    const char* jsonKey; // nullptr: kept in the ledger only, not in the report line
    ColumnType type;
    bool nullable;
    QVariant (*get)(const BoardRecord& record);
    // Throws Failure on a value it cannot read.
    void (*set)(BoardRecord& record, const QVariant& value);
};

// The one table of a board's facts, from which the ledger's schema, its rows, the report's JSON
// line and the CSV export are made.
namespace BoardColumns {
// Every column but the database's id, in the order of the export.
const std::vector<BoardColumn>& all();
// The ledger schema these columns make; an older ledger is rebuilt to them.
int schemaVersion();
// A timestamp as stored, compared and reported: "2026-01-02T03:04:05.678Z".
QString timestampText(const QDateTime& time);
} // namespace BoardColumns
