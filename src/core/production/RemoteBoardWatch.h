#pragma once

#include "link/ReadyCounter.h"
#include "worker/SerialWorker.h"

#include <QObject>
#include <QTimer>
#include <chrono>

// A port on another machine is always there, so it cannot tell that a board was put in by
// appearing. A board is new when the chip's ready signal comes after the line has been quiet
// for a while since the last board's end (the board taken out of the jig). Meanwhile the watch
// holds the connection; it lets go before it announces the board, so the board's run can
// connect (a server takes one client a port).
class RemoteBoardWatch : public QObject {
    Q_OBJECT
public:
    RemoteBoardWatch(QString port, std::chrono::milliseconds quiet, QObject* parent = nullptr);
    ~RemoteBoardWatch() override;

    const QString& port() const { return m_port; }
    // Listens for the next board; after a board the line must first be quiet.
    void listen(bool afterBoard);
    void stop();

signals:
    void boardArrived(const QString& port);

private:
    void onBytes(const QByteArray& bytes);
    void onState(Worker::State state);

    enum class Phase { Idle, Quieting, Armed, Handing };

    QString m_port;
    SerialWorker m_worker;
    QTimer m_quiet;
    QTimer m_retry;
    ReadyCounter m_ready;
    Phase m_phase = Phase::Idle;
};
