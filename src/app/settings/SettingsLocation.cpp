/*
 * Works out the settings file's path from folders and a probe handed in as arguments, so the rule
 * itself runs on made-up ones too; the system functions supply this process's own.
 */
#include "settings/SettingsLocation.h"

#include "settings/SettingsFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
// Compares cleaned absolute paths as text: "/home/a/" equals "/home/a/x/..", but a symbolic link
// to the same folder counts as another one.
bool sameFolder(const QString& a, const QString& b) {
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) ==
           QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}
} // namespace

QString chooseSettingsFile(const SettingsPlaces& places, const SettingsFolderProbe& probe) {
    const QString local = QDir(places.workingDirectory).filePath(SettingsFile::kFileName);
    // Tested first, so an existing file is used even in the home folder or a read-only one.
    if (probe.exists(local))
        return local;
    const bool unsuitable = sameFolder(places.workingDirectory, places.homeDirectory) ||
                            !probe.writable(places.workingDirectory);
    return unsuitable ? QDir(places.userConfigDirectory).filePath(SettingsFile::kFileName) : local;
}

SettingsPlaces systemSettingsPlaces() {
    return {QDir::currentPath(), QDir::homePath(),
            QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                .filePath(QStringLiteral("tarnwell"))};
}

SettingsFolderProbe systemSettingsProbe() {
    return {[](const QString& file) { return QFileInfo::exists(file); },
            [](const QString& folder) {
                const QFileInfo info(folder);
                return info.isDir() && info.isWritable();
            }};
}

QString systemSettingsFile() {
    return chooseSettingsFile(systemSettingsPlaces(), systemSettingsProbe());
}
