#pragma once

#include "IniDocument.h"
#include "const.h"

#include <QString>

class Ui_MainWindow;

// The settings store: the upload settings kept in the INI file, read once at start and rewritten
// whole on every update, and the restore of the firmware path and the port into the form.
class ConfigHelper {
public:
    static inline const QString SEC_UPLOAD = QStringLiteral("upload");
    static inline const QString KEY_HEX = QStringLiteral("hex");
    static inline const QString KEY_COM = QStringLiteral("port");
    static inline const QString KEY_SerialBaudRate = QStringLiteral("SerialBaudRate");
    static inline const QString KEY_UpgradeBaudRate = QStringLiteral("UpgradeBaudRate");
    static inline const QString KEY_Gain = QStringLiteral("Gain");
    // Passed for a speed or the gain table, it leaves the stored value as it is.
    static inline const QString reserve = QStringLiteral("reserve");

    explicit ConfigHelper(Ui_MainWindow* ui, QString cfgini = config);

    bool readCfg();
    // Trimmed; empty when the section or the key is missing.
    QString getVal(const QString& section, const QString& key) const;
    // The store only; the file changes at the next write.
    void setVal(const QString& section, const QString& key, const QString& val);
    // Failures are left to the caller to ignore: the store keeps its values either way.
    bool writeCfg() const;
    void updateConfig(const QString& hex = QString(), const QString& com = QString(),
                      const QString& serial = reserve, const QString& upgrade = reserve,
                      const QString& Gain = reserve);
    void updateUiByConfig();

private:
    void updateUiAboutUpload();
    void setUploadValue(const QString& key, const QString& val);

    Ui_MainWindow* m_ui;
    QString m_cfgini;
    IniDocument m_cfg;
};
