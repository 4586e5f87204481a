#pragma once

#include "records/SqlSupport.h"

// The tables of the ledger and their versions. A database made by an older tarnwell is brought
// forward; one made by a newer tarnwell is refused, since its rows may mean more than we know.
namespace LedgerSchema {
int knownVersion();
// Creates or upgrades the schema in one transaction; throws Failure when it is newer than known.
void upgrade(const QSqlDatabase& db, SqlDialect dialect);
// For a reader that may change nothing: throws Failure unless the schema is there and current.
void requireCurrent(const QSqlDatabase& db, SqlDialect dialect);
} // namespace LedgerSchema
