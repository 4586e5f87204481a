#pragma once

#include "sql/SqlSupport.h"

#include <QStringList>

// What the figures need of each attempt, stored beside it so that the statistics over the whole
// ledger read it in one scan instead of numbering a million attempts by board each time (the
// figures themselves are defined once, in Figures):
// - `board`: the board's key (BoardKey); on an attempt that never learned it and did not pass,
//   the key of the next board that answered on the same port of the same station; null until one
//   does;
// - `first_try`: 1 on a board's first attempt, 0 on its later ones; an attempt without a board is
//   a board's first of its own;
// - `board_passed`: on a board's first attempt, 1 when its latest attempt passed, else 0.
// Skipped and interrupted attempts say nothing of their board: null in the last two.
// Kept in the transaction that changes a board's attempts. Throws Failure with the database's
// reason.
namespace BoardMarks {
// The stored columns, in the table's order, with their SQL types.
QStringList columnDefinitions();
QStringList columns();
// The SQL condition of an attempt that decides its board's standing.
QString decisive();
// Marks the attempt just written (by its attempt key) and the board it belongs to.
void markWritten(const QSqlDatabase& db, SqlDialect dialect, const QString& attemptKey);
// Marks the attempts of one board again, after one of them was removed.
void renumber(const QSqlDatabase& db, SqlDialect dialect, const QVariant& board);
// Marks every attempt: a ledger from before the marks.
void markAll(const QSqlDatabase& db);
} // namespace BoardMarks
