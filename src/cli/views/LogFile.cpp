/*
 * Appends bytes to an optional file and returns errors as text, where an empty text means success
 * or no file wanted.
 */
#include "views/LogFile.h"

#include "board/AppendMode.h"

LogFile::LogFile(QString what, const QString& path)
    : m_what(std::move(what))
    , m_file(path) {}

QString LogFile::open() {
    if (!wanted() || m_file.open(appendModeFor(m_file.fileName())))
        return {};
    return QStringLiteral("Cannot open the %1 file %2: %3")
        .arg(m_what, m_file.fileName(), m_file.errorString());
}

QString LogFile::append(const QByteArray& bytes) {
    if (!m_file.isOpen())
        return {};
    if (m_file.write(bytes) == bytes.size() && m_file.flush())
        return {};
    // The text is built before close(), which clears the file's error string.
    const QString error = QStringLiteral("Cannot write the %1 file %2: %3")
                              .arg(m_what, m_file.fileName(), m_file.errorString());
    m_file.close();
    return error;
}
