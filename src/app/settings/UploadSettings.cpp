/*
 * Moves the upload section between the settings document and text fields, fills its gaps with
 * first-run values and builds the request a download runs with. A read neither fills a gap nor
 * refuses a bad speed: completing is a separate call, and speeds are judged in speedProblem and
 * downloadRequest. Image and port are written on each store, while speeds and gain are written
 * only when they differ from what the document holds.
 */
#include "settings/UploadSettings.h"

#include "values/Failure.h"
#include "values/GainTable.h"
#include "values/UpgradeSpeed.h"

namespace {
// The section and key names are those of existing files: users and scripts keep them.
const QString kSection = QStringLiteral("upload");
const QString kImage = QStringLiteral("hex");
const QString kPort = QStringLiteral("port");
const QString kConsoleBaud = QStringLiteral("SerialBaudRate");
const QString kUpgradeBaud = QStringLiteral("UpgradeBaudRate");
const QString kGain = QStringLiteral("Gain");
const QString kResetBeforeDownload = QStringLiteral("ResetBeforeDownload");
const QString kFallback = QStringLiteral("FallbackBaud");

QString valueOf(const IniDocument& file, const QString& key) {
    return file.value(kSection, key).value_or(QString()).trimmed();
}

void storeChanged(IniDocument& file, const QString& key, const QString& value) {
    // Missing and empty compare equal, so an empty setting adds no key to a file that lacks it.
    // The comparison is on trimmed text, so a stored value is not rewritten just because blanks
    // surround it.
    if (valueOf(file, key) != value)
        file.setValue(kSection, key, value);
}

QString speedProblemOf(const QString& key, const QString& text, const QString& fileName) {
    bool ok = false;
    // toInt also fails on empty text and on numbers beyond int, so "" and "9999999999" are both
    // called not a number, while "0" and "-5" parse and fall to the next check. Whether a positive
    // speed is supported is not asked here.
    const int speed = text.toInt(&ok);
    if (!ok)
        return QStringLiteral("%1 in %2 is not a number: '%3'").arg(key, fileName, text);
    if (speed <= 0)
        return QStringLiteral("%1 in %2 is not a speed: '%3'").arg(key, fileName, text);
    return QString();
}

// A file without the speeds and the gain table keeps lacking them until they are completed.
void storeSpeedsAndGain(IniDocument& file, const UploadSettings& settings) {
    storeChanged(file, kConsoleBaud, settings.consoleBaud);
    storeChanged(file, kUpgradeBaud, settings.upgradeBaud);
    storeChanged(file, kGain, settings.gain);
}

void completeValue(QString& value, const QString& firstRunValue) {
    if (value.isEmpty())
        value = firstRunValue;
}
} // namespace

UploadSettings UploadSettings::firstRun() {
    UploadSettings settings;
    settings.completeWithFirstRunValues();
    return settings;
}

UploadSettings UploadSettings::read(const IniDocument& file) {
    UploadSettings settings;
    settings.image = valueOf(file, kImage);
    settings.port = valueOf(file, kPort);
    settings.consoleBaud = valueOf(file, kConsoleBaud);
    settings.upgradeBaud = valueOf(file, kUpgradeBaud);
    settings.gain = valueOf(file, kGain);
    // Only "1" switches these two on; a missing key, "true" or "yes" leaves them off.
    settings.resetBeforeDownload = valueOf(file, kResetBeforeDownload) == "1";
    settings.fallback = valueOf(file, kFallback) == "1";
    return settings;
}

// The firmware and the port are always written, empty or not; the two switches are the user's
// alone and never written.
void UploadSettings::store(IniDocument& file) const {
    file.setValue(kSection, kImage, image);
    file.setValue(kSection, kPort, port);
    storeSpeedsAndGain(file, *this);
}

void UploadSettings::completeWithFirstRunValues() {
    completeValue(consoleBaud, kFirstRunConsoleBaud);
    completeValue(upgradeBaud, kFirstRunUpgradeBaud);
    completeValue(gain, defaultGainText());
}

void UploadSettings::completeInFile(IniDocument& file) {
    UploadSettings settings = read(file);
    settings.completeWithFirstRunValues();
    storeSpeedsAndGain(file, settings);
}

QString UploadSettings::speedProblem(const QString& fileName) const {
    // One problem at a time: the upgrade speed is named only when the console speed has no
    // problem.
    const QString console = speedProblemOf(kConsoleBaud, consoleBaud, fileName);
    return console.isEmpty() ? speedProblemOf(kUpgradeBaud, upgradeBaud, fileName) : console;
}

DownloadRequest UploadSettings::downloadRequest(const DownloadChoice& choice,
                                                const QString& gainBackupPath) const {
    // The speed, like the image and the fallback, comes from the choice; the fields of the same
    // meaning in these settings are not consulted. Gain and the reset switch come from the
    // settings.
    const std::optional<UpgradeSpeed> speed = UpgradeSpeeds::parse(choice.speed);
    if (!speed)
        throw Failure(UpgradeSpeeds::unsupportedText(choice.speed).trimmed());
    DownloadRequest request;
    request.imageFile = choice.image;
    request.speed = *speed;
    request.gain = gain;
    request.options.eraseFlash = choice.erase;
    request.options.resetBefore = resetBeforeDownload;
    request.options.fallback = choice.fallback;
    request.options.gainBackupPath = gainBackupPath;
    return request;
}
