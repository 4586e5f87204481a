/*
 * Converts between speed texts, enum values and baud numbers. The numbers stand in baud() alone
 * and text() prints them, so parse() accepts exactly the spelling that text() gives. One table
 * serves parsing, listing and stepping down.
 */
#include "values/UpgradeSpeed.h"

#include <array>

namespace {
// The order matters: slower() takes the next entry as the next lower speed.
constexpr std::array kAll{UpgradeSpeed::Baud2000000, UpgradeSpeed::Baud1000000,
                          UpgradeSpeed::Baud921600, UpgradeSpeed::Baud460800,
                          UpgradeSpeed::Baud115200};
} // namespace

std::optional<UpgradeSpeed> UpgradeSpeeds::parse(const QString& text) {
    for (const UpgradeSpeed speed : kAll) {
        if (text == UpgradeSpeeds::text(speed))
            return speed;
    }
    return std::nullopt;
}

qint32 UpgradeSpeeds::baud(UpgradeSpeed speed) {
    switch (speed) {
    case UpgradeSpeed::Baud2000000:
        return 2000000;
    case UpgradeSpeed::Baud1000000:
        return 1000000;
    case UpgradeSpeed::Baud921600:
        return 921600;
    case UpgradeSpeed::Baud460800:
        return 460800;
    case UpgradeSpeed::Baud115200:
        return 115200;
    }
    return 115200;
}

QString UpgradeSpeeds::text(UpgradeSpeed speed) {
    return QString::number(baud(speed));
}

QStringList UpgradeSpeeds::supportedTexts() {
    QStringList texts;
    for (const UpgradeSpeed speed : kAll)
        texts << text(speed);
    return texts;
}

std::optional<UpgradeSpeed> UpgradeSpeeds::slower(UpgradeSpeed speed) {
    // Stops one short of the end so that i + 1 stays in range: 921600 gives 460800, while 115200,
    // the last entry, gives nothing.
    for (std::size_t i = 0; i + 1 < kAll.size(); ++i) {
        if (kAll[i] == speed)
            return kAll[i + 1];
    }
    return std::nullopt;
}

QString UpgradeSpeeds::unsupportedText(const QString& speedText) {
    // The speeds are spelled out here, apart from kAll, so a change to one needs the other.
    return QStringLiteral("The baud rate [ %1 ] is not supported!!!\r\n"
                          "Support baud rate 115200 460800 921600 1000000 2000000\r\n")
        .arg(speedText);
}
