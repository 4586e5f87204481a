#pragma once

#include "settings/IniDocument.h"
#include "settings/StationSettings.h"
#include "settings/UiSettings.h"
#include "settings/UploadSettings.h"

#include <QString>

// w800.ini, read once at start and written whole: every section with what the user wrote in
// it, each known section read and stored by its typed struct. The windows of one process share
// one, so that neither overwrites the other's settings.
class SettingsFile {
public:
    // The name users and scripts know: it is required as it stands.
    static inline const QString kFileName = QStringLiteral("w800.ini");

    explicit SettingsFile(QString path);

    QString path() const { return m_path; }
    // `name` in the folder of the file, where its companions (history, gain backup) lie.
    QString besideFile(const QString& name) const;
    // False when there was no file to read: a first run.
    bool existed() const { return m_existed; }
    // Why the file could not be read; empty when it was, or when there was none. Such a file
    // is never written.
    QString readProblem() const { return m_readProblem; }
    // [station] Locked=1: a kiosk's folder, whose file no window writes.
    bool isLocked() const { return station().locked; }

    UploadSettings upload() const;
    void setUpload(const UploadSettings& settings);
    // Empty speeds and gain table take their first-run values, written with the next write.
    void completeUpload();
    StationSettings station() const;
    // Ignored for locked settings.
    void setStation(const StationSettings& settings);
    ConsoleSettings console() const;
    void setConsole(const ConsoleSettings& settings);

    // Writes what the sections hold. True and nothing written for a locked file; false for a
    // file that could not be read or written, and writeError() tells why.
    bool write();
    QString writeError() const { return m_writeError; }

private:
    QString m_path;
    IniDocument m_document;
    bool m_existed = false;
    QString m_readProblem;
    QString m_writeError;
};
