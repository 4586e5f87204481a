#include "console/LogFileWriter.h"

#include <QFile>
#include <QThread>

namespace {
// The reason a write failed; empty when the whole text reached the file.
QString writeText(const QString& path, const QString& text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return file.errorString();
    const QByteArray data = text.toUtf8();
    // Buffered bytes reach the disk only on flush, where a full disk shows.
    if (file.write(data) != data.size() || !file.flush())
        return file.errorString();
    file.close();
    return file.error() == QFileDevice::NoError ? QString() : file.errorString();
}
} // namespace

LogFileWriter::LogFileWriter(QObject* parent)
    : QObject(parent) {}

LogFileWriter::~LogFileWriter() {
    if (m_thread)
        m_thread->wait();
}

void LogFileWriter::save(const QString& path, const QString& text) {
    if (m_thread)
        m_thread->wait();
    m_thread.reset(QThread::create([this, path, text] {
        const QString reason = writeText(path, text);
        // Queued to this object's thread; dropped if the writer is gone by then.
        QMetaObject::invokeMethod(
            this, [this, path, reason] { emit finished(path, reason); }, Qt::QueuedConnection);
    }));
    m_thread->start();
}
