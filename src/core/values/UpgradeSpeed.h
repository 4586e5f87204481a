#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The speeds the bootloader's baud-rate command knows, fastest first. Parsed once where the
// text enters (settings, command line); everything after carries the enum.
enum class UpgradeSpeed { Baud2000000, Baud1000000, Baud921600, Baud460800, Baud115200 };

namespace UpgradeSpeeds {
// Exactly one of the supported texts, compared as text ("0115200" is not one).
std::optional<UpgradeSpeed> parse(const QString& text);
qint32 baud(UpgradeSpeed speed);
QString text(UpgradeSpeed speed);
// "2000000", "1000000", ... in the order the messages list them.
QStringList supportedTexts();
// The next slower one, or nothing below 115200.
std::optional<UpgradeSpeed> slower(UpgradeSpeed speed);
// The two lines that refuse an upgrade speed outside the supported ones.
QString unsupportedText(const QString& speedText);
} // namespace UpgradeSpeeds
