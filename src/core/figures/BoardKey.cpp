/*
 * Takes a board's key and its place from its report.
 */
#include "figures/BoardKey.h"

#include "board/BoardReport.h"

QString BoardKey::of(const BoardReport& report) {
    return report.mac();
}

QString BoardKey::sourceColumn() {
    return QStringLiteral("mac");
}

QString BoardKey::placeOf(const BoardReport& report) {
    // The line break keeps the two parts apart: "a" with "bc" differs from "ab" with "c".
    return report.labels.station + QLatin1Char('\n') + report.port;
}
