#pragma once

#include <QString>
#include <functional>

// Where the window keeps w800.ini. The working directory holds it, as one file per project
// folder, unless that is the home folder or cannot be written and holds no w800.ini yet: then
// the per-user configuration folder does, so a start from the menu leaves the home folder clean.
struct SettingsPlaces {
    QString workingDirectory;
    QString homeDirectory;
    QString userConfigDirectory; // e.g. ~/.config/tarnwell
};

// What the rule needs to know of the file system; the real one asks it, tests give tables.
struct SettingsFolderProbe {
    std::function<bool(const QString& file)> exists;
    std::function<bool(const QString& folder)> writable;
};

QString chooseSettingsFile(const SettingsPlaces& places, const SettingsFolderProbe& probe);

SettingsPlaces systemSettingsPlaces();
SettingsFolderProbe systemSettingsProbe();
// The rule applied to this process's places and file system.
QString systemSettingsFile();
