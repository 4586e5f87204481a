#include "settings/ConfigHelper.h"

#include "ui_MainWindow.h"
#include "values/GainTable.h"

#include <QDir>
#include <QFileInfo>

ConfigHelper::ConfigHelper(Ui_MainWindow* ui, QString cfgini)
    : m_ui(ui)
    , m_cfgini(std::move(cfgini)) {
    readCfg();
}

bool ConfigHelper::readCfg() {
    m_readProblem.clear();
    // A missing file is a first run; a link to nothing is not.
    const QFileInfo file(m_cfgini);
    if (!file.exists() && !file.isSymLink())
        return false;
    return m_cfg.load(m_cfgini, &m_readProblem);
}

QString ConfigHelper::getVal(const QString& section, const QString& key) const {
    return m_cfg.value(section, key).value_or(QString()).trimmed();
}

void ConfigHelper::setVal(const QString& section, const QString& key, const QString& val) {
    m_cfg.setValue(section, key, val);
}

bool ConfigHelper::writeCfg() {
    m_writeError.clear();
    // Writing would put first-run values over what the user keeps there.
    if (!m_readProblem.isEmpty()) {
        m_writeError =
            QStringLiteral("it could not be read (%1) and is left as it is").arg(m_readProblem);
        return false;
    }
    // The per-user configuration folder may not exist yet.
    QDir().mkpath(QFileInfo(m_cfgini).absolutePath());
    return m_cfg.save(m_cfgini, &m_writeError);
}

bool ConfigHelper::updateConfig(const QString& hex, const QString& com, const QString& serial,
                                const QString& upgrade, const QString& Gain) {
    setVal(SEC_UPLOAD, KEY_HEX, hex);
    setVal(SEC_UPLOAD, KEY_COM, com);
    setUploadValue(KEY_SerialBaudRate, serial);
    setUploadValue(KEY_UpgradeBaudRate, upgrade);
    setUploadValue(KEY_Gain, Gain);
    return writeCfg();
}

void ConfigHelper::updateUiByConfig() {
    updateUiAboutUpload();
}

void ConfigHelper::updateUiAboutUpload() {
    // The firmware box is still empty here, so its first entry becomes the current one.
    const QString hex = getVal(SEC_UPLOAD, KEY_HEX);
    if (!hex.isEmpty())
        m_ui->hexfileCombox->addItem(hex);

    // A saved port that is absent now is still chosen, as text: the list holds the ports the
    // scan finds, and the port is used once it returns.
    const QString port = getVal(SEC_UPLOAD, KEY_COM);
    if (port.isEmpty())
        return;
    const int index = m_ui->portCombox->findText(port);
    if (index >= 0)
        m_ui->portCombox->setCurrentIndex(index);
    else
        m_ui->portCombox->setEditText(port);
}

void ConfigHelper::setUploadValue(const QString& key, const QString& val) {
    if (val != reserve)
        setVal(SEC_UPLOAD, key, val);
}

void ConfigHelper::completeUploadSettings() {
    completeUploadValue(KEY_SerialBaudRate, FIRST_RUN_SerialBaudRate);
    completeUploadValue(KEY_UpgradeBaudRate, FIRST_RUN_UpgradeBaudRate);
    completeUploadValue(KEY_Gain, defaultGainText());
}

void ConfigHelper::completeUploadValue(const QString& key, const QString& firstRunValue) {
    if (getVal(SEC_UPLOAD, key).isEmpty())
        setVal(SEC_UPLOAD, key, firstRunValue);
}

QString ConfigHelper::uploadSettingsProblem() const {
    const QString serial = speedProblem(KEY_SerialBaudRate);
    return serial.isEmpty() ? speedProblem(KEY_UpgradeBaudRate) : serial;
}

QString ConfigHelper::speedProblem(const QString& key) const {
    const QString text = getVal(SEC_UPLOAD, key);
    bool ok = false;
    const int speed = text.toInt(&ok);
    if (!ok)
        return QStringLiteral("%1 in %2 is not a number: '%3'").arg(key, m_cfgini, text);
    if (speed <= 0)
        return QStringLiteral("%1 in %2 is not a speed: '%3'").arg(key, m_cfgini, text);
    return QString();
}
