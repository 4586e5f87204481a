#include "settings/SettingsFile.h"

#include <QDir>
#include <QFileInfo>

SettingsFile::SettingsFile(QString path)
    : m_path(std::move(path)) {
    // A missing file is a first run; a link to nothing is not.
    const QFileInfo file(m_path);
    m_existed = file.exists() || file.isSymLink();
    if (m_existed)
        m_document.load(m_path, &m_readProblem);
}

QString SettingsFile::besideFile(const QString& name) const {
    return QFileInfo(m_path).dir().filePath(name);
}

UploadSettings SettingsFile::upload() const {
    return UploadSettings::read(m_document);
}

void SettingsFile::setUpload(const UploadSettings& settings) {
    settings.store(m_document);
}

void SettingsFile::completeUpload() {
    UploadSettings::completeInFile(m_document);
}

StationSettings SettingsFile::station() const {
    return StationSettings::read(m_document, upload());
}

void SettingsFile::setStation(const StationSettings& settings) {
    settings.store(m_document);
}

ConsoleSettings SettingsFile::console() const {
    return ConsoleSettings::read(m_document);
}

void SettingsFile::setConsole(const ConsoleSettings& settings) {
    settings.store(m_document);
}

bool SettingsFile::write() {
    m_writeError.clear();
    // Writing would put first-run values over what the user keeps there.
    if (!m_readProblem.isEmpty()) {
        m_writeError =
            QStringLiteral("it could not be read (%1) and is left as it is").arg(m_readProblem);
        return false;
    }
    if (isLocked())
        return true;
    // The per-user configuration folder may not exist yet.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    return m_document.save(m_path, &m_writeError);
}
