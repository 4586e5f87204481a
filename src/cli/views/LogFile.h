#pragma once

#include <QFile>

// A file the console appends to, written through at once so that a full disk is found out
// with the bytes that did not fit. Its errors name what it is (`what`: "log", "raw log").
class LogFile {
public:
    LogFile(QString what, const QString& path);

    bool wanted() const { return !m_file.fileName().isEmpty(); }
    // Nothing to do when not wanted; else an empty text, or why it cannot be opened.
    QString open();
    // An empty text, or why the bytes were not all written; the file is closed then.
    QString append(const QByteArray& bytes);

private:
    QString m_what;
    QFile m_file;
};
