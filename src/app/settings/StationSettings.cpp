/*
 * Turns the [station] section into a StationSettings and back, and merges it with the upload
 * settings into what a board is flashed with. read() keeps paths as written, and resolvedIn()
 * returns a copy with absolute ones. store() writes whatever object it is called on, so storing a
 * resolved copy would put absolute paths into the user's file.
 */
#include "settings/StationSettings.h"

#include "ledger/LedgerUrl.h"
#include "values/Failure.h"
#include "values/PortName.h"

#include <QDir>
#include <QSysInfo>

namespace {
const QString kSection = QStringLiteral("station");

QString flag(bool on) {
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// An empty path must stay empty: absoluteFilePath() would turn it into the folder itself, and an
// unset report would then look set. In /srv/line, "../fw/a.img" becomes "/srv/fw/a.img".
QString resolved(const QDir& folder, const QString& path) {
    return path.isEmpty() ? path : QDir::cleanPath(folder.absoluteFilePath(path));
}

// Each glob of the list as resolved() makes it; a port URL stays as it is.
QString resolvedPorts(const QDir& folder, const QString& ports) {
    QStringList entries;
    for (const QString& entry : ports.split(',', Qt::SkipEmptyParts)) {
        const QString trimmed = entry.trimmed();
        // Resolved like a path, a URL would get the folder put in front of it.
        entries << (PortName::looksLikeUrl(trimmed) ? trimmed : resolved(folder, trimmed));
    }
    return entries.join(',');
}

QString resolvedLedger(const QDir& folder, const QString& ledger) {
    try {
        const LedgerUrl url = LedgerUrl::parse(ledger);
        // Only a relative SQLite path is rebuilt; other ledgers come back exactly as written.
        if (url.kind == LedgerUrl::Kind::Sqlite && QDir::isRelativePath(url.path))
            return QStringLiteral("sqlite:") + resolved(folder, url.path);
    } catch (const Failure&) {
        // Left as written: the start names what is wrong with it.
    }
    return ledger;
}
} // namespace

StationSettings StationSettings::read(const IniDocument& file, const UploadSettings& upload) {
    const auto value = [&file](const char* key) {
        return file.value(kSection, QString::fromLatin1(key)).value_or(QString()).trimmed();
    };
    StationSettings settings;
    settings.ports = value("Ports");
    settings.image = value("Image");
    settings.erase = value("Erase") == "1";
    settings.expectBoot = value("ExpectBoot");
    const int timeout = value("BootTimeout").toInt();
    // toInt() gives 0 for a missing or non-numeric value, so "", "abc" and "-5" all keep the
    // default of 10, while "30" gives 30.
    settings.bootTimeout = timeout > 0 ? timeout : settings.bootTimeout;
    settings.fallback = value("Fallback") == "1";
    settings.ledger = value("Ledger");
    settings.report = value("Report");
    settings.operatorName = value("Operator");
    settings.lot = value("Lot");
    settings.upgradeBaudRate = value("UpgradeBaudRate");
    // The fallbacks run in order, each only while the speed is still empty. store() writes the
    // outcome, so from then on the section holds a speed of its own.
    if (settings.upgradeBaudRate.isEmpty())
        settings.upgradeBaudRate = upload.upgradeBaud;
    if (settings.upgradeBaudRate.isEmpty())
        settings.upgradeBaudRate = UploadSettings::kFirstRunUpgradeBaud;
    settings.locked = value("Locked") == "1";
    return settings;
}

StationSettings StationSettings::resolvedIn(const QString& folder) const {
    const QDir base(folder);
    StationSettings settings = *this;
    settings.ports = resolvedPorts(base, ports);
    settings.image = resolved(base, image);
    settings.report = resolved(base, report);
    settings.ledger = resolvedLedger(base, ledger);
    return settings;
}

// Without the password, PostgreSQL's client library finds it in PGPASSWORD or ~/.pgpass.
QString StationSettings::ledgerWithoutPassword() const {
    return LedgerUrl::shownText(ledger);
}

// Locked itself is not among the keys written, so the user's line for it stays as it stands.
void StationSettings::store(IniDocument& file) const {
    if (locked)
        return;
    const auto set = [&file](const char* key, const QString& value) {
        file.setValue(kSection, QString::fromLatin1(key), value);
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

FlashSettings StationSettings::flashSettings(const UploadSettings& upload,
                                             const QString& gainBackupPath) const {
    const DownloadRequest request =
        upload.downloadRequest({image, upgradeBaudRate, erase, fallback}, gainBackupPath);
    FlashSettings flash;
    flash.image = request.imageFile;
    flash.upgradeSpeed = request.speed;
    flash.gain = request.gain;
    // Replaces all the options at once, so it has to come before readMac is set below.
    flash.download = request.options;
    flash.consoleBaud = upload.consoleBaud.toInt();
    // An empty, non-numeric or negative console speed ends up here and takes the first-run one.
    if (flash.consoleBaud <= 0)
        flash.consoleBaud = UploadSettings::kFirstRunConsoleBaud.toInt();
    // Records know a board by its MAC.
    flash.download.readMac = !ledger.isEmpty() || !report.isEmpty();
    flash.expectBoot = expectBoot;
    flash.bootTimeout = std::chrono::seconds(bootTimeout);
    flash.labels = {QSysInfo::machineHostName(), operatorName, lot};
    return flash;
}
