#pragma once

#include "sql/SqlSupport.h"

#include <chrono>

// The tables of the ledger and their versions. A database made by an older tarnwell is brought
// forward; one made by a newer tarnwell is refused, since its rows may mean more than we know.
namespace LedgerSchema {
// An upgrade copies and marks every row: minutes for millions, not the seconds of a statement.
constexpr std::chrono::milliseconds kUpgradeLimit{std::chrono::minutes(10)};

int knownVersion();
// Whether the database holds the schema this tarnwell writes, so no upgrade is due.
bool isCurrent(const QSqlDatabase& db, SqlDialect dialect);
// Creates or upgrades the schema in one transaction; throws Failure when it is newer than known.
void upgrade(const QSqlDatabase& db, SqlDialect dialect);
// For a reader that may change nothing: throws Failure unless the schema is there and current.
void requireCurrent(const QSqlDatabase& db, SqlDialect dialect);
} // namespace LedgerSchema
