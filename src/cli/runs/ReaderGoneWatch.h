#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

// Tells when the reader of standard output has gone (`monitor | head -c 10`), while nothing is
// being written: a pipe's writing end then reports an error. Nothing to watch on a terminal
// or a file.
class ReaderGoneWatch : public QObject {
    Q_OBJECT
public:
    explicit ReaderGoneWatch(QObject* parent = nullptr);

signals:
    void readerGone();

private:
    void check();

    std::unique_ptr<QSocketNotifier> m_notifier;
};
