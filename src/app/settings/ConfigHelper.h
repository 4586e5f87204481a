#pragma once

#include "settings/IniDocument.h"
#include "settings/const.h"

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
    // "1": a download of an image that is not a full flash starts with the reset sync.
    static inline const QString KEY_ResetBeforeDownload = QStringLiteral("ResetBeforeDownload");
    // "1": a failed switch or transfer is tried again at each slower speed, where the chip can
    // be restarted into its bootloader without hands.
    static inline const QString KEY_FallbackBaud = QStringLiteral("FallbackBaud");
    // Passed for a speed or the gain table, it leaves the stored value as it is.
    static inline const QString reserve = QStringLiteral("reserve");
    static inline const QString FIRST_RUN_SerialBaudRate = QStringLiteral("115200");
    static inline const QString FIRST_RUN_UpgradeBaudRate = QStringLiteral("2000000");

    explicit ConfigHelper(Ui_MainWindow* ui, QString cfgini = config);

    // False for a missing file (a first run) and for one that cannot be read; such a file is
    // never written, and readProblem() tells why it was not read.
    bool readCfg();
    QString readProblem() const { return m_readProblem; }
    QString path() const { return m_cfgini; }
    // Trimmed; empty when the section or the key is missing.
    QString getVal(const QString& section, const QString& key) const;
    // The store only; the file changes at the next write.
    void setVal(const QString& section, const QString& key, const QString& val);
    // On failure the store keeps its values and writeError() tells why; refused for a file that
    // could not be read.
    bool writeCfg();
    QString writeError() const { return m_writeError; }
    // Stores the values and writes the file; false when the write failed.
    bool updateConfig(const QString& hex = QString(), const QString& com = QString(),
                      const QString& serial = reserve, const QString& upgrade = reserve,
                      const QString& Gain = reserve);
    void updateUiByConfig();
    // A speed or the gain table that the file lacks, or holds empty, takes its first-run value
    // in the store, to be written with the next update.
    void completeUploadSettings();
    // Why the stored speeds cannot be used, naming the key and the file; empty when they can.
    QString uploadSettingsProblem() const;

private:
    void updateUiAboutUpload();
    void setUploadValue(const QString& key, const QString& val);
    void completeUploadValue(const QString& key, const QString& firstRunValue);
    QString speedProblem(const QString& key) const;

    Ui_MainWindow* m_ui;
    QString m_cfgini;
    IniDocument m_cfg;
    QString m_readProblem;
    QString m_writeError;
};
