#pragma once

#include "operations/LiveDownload.h"
#include "settings/IniDocument.h"

#include <QString>

// What a download is asked for beyond the [upload] section: each window chooses these itself.
struct DownloadChoice {
    QString image;
    QString speed; // as the settings hold it
    bool erase = false;
    bool fallback = false;
};

// The [upload] section of w800.ini: the window's firmware, port, speeds and gain table. Values
// are kept as text, as the file holds them; a bad speed is named when it is used.
struct UploadSettings {
    // The first-run values, written into a new file and into empty keys.
    static inline const QString kFirstRunConsoleBaud = QStringLiteral("115200");
    static inline const QString kFirstRunUpgradeBaud = QStringLiteral("2000000");

    QString image;
    QString port;
    QString consoleBaud;
    QString upgradeBaud;
    QString gain;
    // A download of an image that is not a full flash starts with the reset sync.
    bool resetBeforeDownload = false;
    // A failed switch or transfer is tried again at each slower speed, where the chip can be
    // restarted into its bootloader without hands.
    bool fallback = false;

    static UploadSettings firstRun();
    static UploadSettings read(const IniDocument& file);
    void store(IniDocument& file) const;
    // A speed or the gain table left empty takes its first-run value.
    void completeWithFirstRunValues();
    // The same in the file, where nothing else changes until the window stores its settings.
    static void completeInFile(IniDocument& file);
    // Why the speeds cannot be used, naming the key and `fileName`; empty when they can.
    QString speedProblem(const QString& fileName) const;
    // The one mapping of these settings to a download. Throws Failure naming a bad speed.
    DownloadRequest downloadRequest(const DownloadChoice& choice,
                                    const QString& gainBackupPath) const;
};
