#pragma once

#include <QDateTime>
#include <QString>

// One run of a station, from Start to Stop: the running time boards per hour are counted over,
// kept by the ledger in a table of its own (`runs`) beside the boards' attempts.
struct StationRunRecord {
    QString runKey; // unique per run, so a run sent twice is kept once
    QString station;
    QString operatorName; // empty when not given
    QString lot;          // empty when not given
    QString image;        // absolute path
    QString imageSha256;
    QDateTime startedAt; // UTC
    QDateTime stoppedAt;
};
