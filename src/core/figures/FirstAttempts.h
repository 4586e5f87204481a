#pragma once

#include "sql/SqlSupport.h"

// Which attempt is each board's first, stored beside the attempts so the statistics read it in
// one scan instead of numbering a million attempts by board each time. The column `first_try` is
// 1 on a board's oldest attempt that was not skipped (by start, then id), 0 on its later ones,
// null where there is no MAC or the attempt was skipped. Kept in the transaction that changes a
// board's attempts. Throws Failure with the database's reason.
namespace FirstAttempts {
// The stored column; an integer.
QString column();
// Marks the attempts of one board again, after one of them was added or removed.
void renumber(const QSqlDatabase& db, SqlDialect dialect, const QVariant& mac);
// Marks every board's attempts: a ledger from before the column.
void renumberAll(const QSqlDatabase& db);
} // namespace FirstAttempts
