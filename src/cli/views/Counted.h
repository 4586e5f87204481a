#pragma once

#include <QString>

// A count with its noun in the right number: "1 board", "3 boards".
inline QString counted(qint64 count, const char* singular, const char* plural) {
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? singular : plural));
}
