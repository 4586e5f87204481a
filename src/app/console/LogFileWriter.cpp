#include "console/LogFileWriter.h"

#include <QFile>
#include <QThread>

// The file itself, used in the writer's thread alone.
class LogFileSink {
public:
    // The reason a write failed; empty when the whole text reached the file.
    QString save(const QString& path, const QString& text) {
        m_file.close();
        m_file.setFileName(path);
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
            return failed();
        return append(text.toUtf8());
    }

    // Buffered bytes reach the disk only on flush, where a full disk shows.
    QString append(const QByteArray& data) {
        if (!m_file.isOpen())
            return {};
        if (m_file.write(data) != data.size() || !m_file.flush())
            return failed();
        return {};
    }

    QString path() const { return m_file.fileName(); }

private:
    QString failed() {
        const QString reason = m_file.errorString();
        m_file.close();
        return reason;
    }

    QFile m_file;
};

LogFileWriter::LogFileWriter(QObject* parent)
    : QObject(parent)
    , m_thread(std::make_unique<QThread>())
    , m_context(new QObject)
    , m_sink(std::make_shared<LogFileSink>()) {
    m_context->moveToThread(m_thread.get());
    connect(m_thread.get(), &QThread::finished, m_context, &QObject::deleteLater);
    m_thread->start();
}

// The thread ends after the writes queued before it.
LogFileWriter::~LogFileWriter() {
    QThread* thread = m_thread.get();
    QMetaObject::invokeMethod(m_context, [thread] { thread->quit(); });
    m_thread->wait();
}

void LogFileWriter::save(const QString& path, const QString& text) {
    m_keeping = true;
    const int save = ++m_saves;
    QMetaObject::invokeMethod(m_context, [this, sink = m_sink, save, path, text] {
        report(save, path, sink->save(path, text));
    });
}

void LogFileWriter::append(const QByteArray& utf8) {
    if (!m_keeping || utf8.isEmpty())
        return;
    const int save = m_saves;
    QMetaObject::invokeMethod(m_context, [this, sink = m_sink, save, utf8] {
        const QString reason = sink->append(utf8);
        if (!reason.isEmpty())
            report(save, sink->path(), reason);
    });
}

// Queued to this object's thread; dropped if the writer is gone by then. A failure of an
// earlier save leaves a later one kept.
void LogFileWriter::report(int save, const QString& path, const QString& reason) {
    QMetaObject::invokeMethod(
        this,
        [this, save, path, reason] {
            if (!reason.isEmpty() && save == m_saves)
                m_keeping = false;
            emit finished(path, reason);
        },
        Qt::QueuedConnection);
}
