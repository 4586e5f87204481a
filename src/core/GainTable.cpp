/*
 * Writes out the default gain text by repeating one run, which opens with 0x74, 0x66, 0x74, 0x60
 * and stays at 0x74 after that.
 */
#include "GainTable.h"

#include <QStringList>

QString defaultGainText() {
    constexpr int kRuns = 3;
    constexpr int kRunLength = 28;
    QStringList values;
    for (int run = 0; run < kRuns; ++run) {
        for (int i = 0; i < kRunLength; ++i) {
            const int value = i == 1 ? 0x66 : i == 3 ? 0x60 : 0x74;
            values << QStringLiteral("0x%1").arg(value, 2, 16, QLatin1Char('0'));
        }
    }
    return values.join(QStringLiteral(", "));
}
