#pragma once

#include "board/BoardRecord.h"
#include "figures/LedgerStats.h"

class Ledger;

// The ledger's figures for a period as one self-contained HTML page: the figures, boards per
// hour (per day over a long period), first-pass yield by station and by lot, the failure
// causes as a Pareto chart, the time per board as a histogram and the last failures. Inline
// SVG and CSS only: nothing is fetched from anywhere when it is opened. The page is also
// well-formed XML, so a tool can read it back.
struct ReportContent {
    LedgerFilter filter;
    QDateTime made;
    LedgerStats byHourStationLot; // grouped by hour, station and lot, summed up for each chart
    DurationHistogram durations;
    QList<BoardRecord> lastFailures;
};

namespace LedgerReport {
// The ledger read for the report: a handful of queries however many attempts it holds.
ReportContent read(Ledger& ledger, const LedgerFilter& filter, const QDateTime& made);
QString html(const ReportContent& content);
} // namespace LedgerReport
