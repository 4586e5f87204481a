#include "settings/StationSettings.h"

#include "Failure.h"
#include "records/LedgerUrl.h"
#include "settings/ConfigHelper.h"
#include "values/UpgradeSpeed.h"

#include <QSysInfo>

namespace {
const QString kSection = QStringLiteral("station");

QString flag(bool on) {
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

StationSettings StationSettings::read(const ConfigHelper& config) {
    const auto value = [&config](const char* key) {
        return config.getVal(kSection, QString::fromLatin1(key));
    };
    StationSettings settings;
    settings.ports = value("Ports");
    settings.image = value("Image");
    settings.erase = value("Erase") == "1";
    settings.expectBoot = value("ExpectBoot");
    const int timeout = value("BootTimeout").toInt();
    settings.bootTimeout = timeout > 0 ? timeout : settings.bootTimeout;
    settings.fallback = value("Fallback") == "1";
    settings.ledger = value("Ledger");
    settings.report = value("Report");
    settings.operatorName = value("Operator");
    settings.lot = value("Lot");
    settings.upgradeBaudRate = value("UpgradeBaudRate");
    if (settings.upgradeBaudRate.isEmpty())
        settings.upgradeBaudRate =
            config.getVal(ConfigHelper::SEC_UPLOAD, ConfigHelper::KEY_UpgradeBaudRate);
    if (settings.upgradeBaudRate.isEmpty())
        settings.upgradeBaudRate = ConfigHelper::FIRST_RUN_UpgradeBaudRate;
    settings.locked = value("Locked") == "1";
    return settings;
}

// Without the password, PostgreSQL's client library finds it in PGPASSWORD or ~/.pgpass.
QString StationSettings::ledgerWithoutPassword() const {
    try {
        const LedgerUrl url = LedgerUrl::parse(ledger);
        return url.password.isEmpty() ? ledger : url.displayText();
    } catch (const Failure&) {
        return ledger;
    }
}

void StationSettings::store(ConfigHelper& config) const {
    if (locked)
        return;
    const auto set = [&config](const char* key, const QString& value) {
        config.setVal(kSection, QString::fromLatin1(key), value);
    };
    set("Ports", ports);
    set("Image", image);
    set("Erase", flag(erase));
    set("ExpectBoot", expectBoot);
    set("BootTimeout", QString::number(bootTimeout));
    set("Fallback", flag(fallback));
    set("Ledger", ledgerWithoutPassword());
    set("Report", report);
    set("Operator", operatorName);
    set("Lot", lot);
    set("UpgradeBaudRate", upgradeBaudRate);
}

FlashSettings StationSettings::flashSettings(const ConfigHelper& config,
                                             const QString& gainBackupPath) const {
    const auto upload = [&config](const QString& key) {
        return config.getVal(ConfigHelper::SEC_UPLOAD, key);
    };
    const std::optional<UpgradeSpeed> speed = UpgradeSpeeds::parse(upgradeBaudRate);
    if (!speed)
        throw Failure(UpgradeSpeeds::unsupportedText(upgradeBaudRate).trimmed());
    FlashSettings flash;
    flash.image = image;
    flash.upgradeSpeed = *speed;
    flash.consoleBaud = upload(ConfigHelper::KEY_SerialBaudRate).toInt();
    if (flash.consoleBaud <= 0)
        flash.consoleBaud = ConfigHelper::FIRST_RUN_SerialBaudRate.toInt();
    flash.gain = upload(ConfigHelper::KEY_Gain);
    flash.download.eraseFlash = erase;
    flash.download.resetBefore = upload(ConfigHelper::KEY_ResetBeforeDownload) == "1";
    flash.download.fallback = fallback;
    flash.download.gainBackupPath = gainBackupPath;
    // Records know a board by its MAC.
    flash.download.readMac = !ledger.isEmpty() || !report.isEmpty();
    flash.expectBoot = expectBoot;
    flash.bootTimeout = std::chrono::seconds(bootTimeout);
    flash.labels = {QSysInfo::machineHostName(), operatorName, lot};
    return flash;
}
