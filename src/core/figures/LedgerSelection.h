#pragma once

#include "figures/LedgerStats.h"
#include "sql/SqlSupport.h"

#include <QString>
#include <QVariantList>

// The SQL words for a filter and a grouping of the ledger's `boards`, in either dialect.
namespace LedgerSelection {
// A condition with its values bound in order to its '?'.
struct Condition {
    QString sql; // "TRUE"-like "1 = 1" without any filter
    QVariantList values;
};

Condition where(const LedgerFilter& filter, SqlDialect dialect);
// The expression an attempt's group is found by; '' for null.
QString keyExpression(StatsDimension dimension, SqlDialect dialect);
// The text of a group's `key` (a keyExpression grouped by), the same in both dialects.
QString keyText(StatsDimension dimension, SqlDialect dialect, const QString& key);
// A timestamp column as the text SQLite stores, so both dialects read it back alike.
QString timestampText(const QString& column, SqlDialect dialect);
// A failed attempt's cause, or for an older row its outcome and stage ("failed at rom").
QString causeExpression();
} // namespace LedgerSelection
