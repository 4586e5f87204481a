#pragma once

#include "production/BoardRun.h"
#include "settings/IniDocument.h"
#include "settings/UploadSettings.h"

#include <QString>

// The production view's settings: the [station] section of the settings file. With Locked=1
// (an operator's PC) the view shows them and never changes them.
struct StationSettings {
    QString ports; // a glob, as `tarnwell-cli station --ports`
    QString image;
    bool erase = false;
    QString expectBoot;
    int bootTimeout = 10; // seconds
    bool fallback = false;
    QString ledger;
    QString report; // a JSON-lines file, as `--report`
    QString operatorName;
    QString lot;
    QString upgradeBaudRate; // else the one of [upload], else the first-run speed
    bool locked = false;

    // The speed falls back on the one of `upload`.
    static StationSettings read(const IniDocument& file, const UploadSettings& upload);
    // Relative paths (ports, image, report, an SQLite ledger) taken in `folder`, the settings
    // file's, as a project's files are: a kiosk started from elsewhere finds the same files.
    StationSettings resolvedIn(const QString& folder) const;
    // The ledger's URL as shown and kept: never with its password.
    QString ledgerWithoutPassword() const;
    // Into the document, to be written with the settings file; never for locked settings.
    void store(IniDocument& file) const;
    // What every board is flashed with: these settings over the window's own (the gain table,
    // the console speed, the reset before a download). Throws Failure naming a bad speed.
    FlashSettings flashSettings(const UploadSettings& upload, const QString& gainBackupPath) const;
};
