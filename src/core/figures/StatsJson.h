#pragma once

#include "figures/LedgerStats.h"

#include <QJsonObject>

// The figures for other tools: one object with the filter, the grouping, each group and the
// total. Shares are fractions (0.5, not 50), null where there is nothing to share; times are
// ISO 8601 in UTC.
namespace StatsJson {
QJsonObject of(const StatsQuery& query, const LedgerStats& stats);
} // namespace StatsJson
