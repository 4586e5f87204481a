#pragma once

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFrame>
#include <chrono>

class BoardReport;
class QLabel;
class QProgressBar;

// One port of the production view: the port and its adapter, the state as a colour and a word
// (with the seconds left of a wait), the transfer's progress, the MAC, the seconds and, when the
// board failed, why in a few words; a click shows the whole message.
class StationTile : public QFrame {
    Q_OBJECT
public:
    enum class State {
        WaitingForBoard,
        WaitingForBootloader,
        Flashing,
        WaitingForBoot,
        Passed,
        Failed,
        NotBooted,
        Interrupted,
        Skipped,
        Busy, // another program holds the port: tried again until it is free
    };

    explicit StationTile(const QString& port, QWidget* parent = nullptr);

    QString port() const { return m_port; }
    State state() const { return m_state; }
    // The board's run has ended: the tile keeps its result until the next board.
    bool isSettled() const;
    QString stateText() const;
    QString mac() const;
    // The short cause shown on the tile, and the whole message behind it.
    QString cause() const { return m_cause; }
    QString error() const { return m_fullError; }
    int percent() const;

    // The port's adapter, by its name; none shown when empty.
    void showAdapter(const QString& adapter);
    // A new board on the port: its bootloader is awaited for at most `syncLimit`.
    void boardArrived(std::chrono::seconds syncLimit);
    void showProgress(qint64 done, qint64 total);
    // The image is written; the boot text is awaited for at most `bootLimit`.
    void waitingForBoot(std::chrono::seconds bootLimit);
    // The seconds so far, and those left of a wait.
    void tick();
    // `cause` says in a few words why a board that did not pass failed.
    void finished(const BoardReport& report, const QString& cause);
    // The board was taken away: the port waits for the next.
    void waiting();
    // The port would not open; `error` says why in full. It is tried again.
    void busy(const QString& error);

signals:
    void stateChanged(StationTile::State state);
    // The operator asked for the whole message.
    void detailsWanted(StationTile* tile);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setState(State state);
    void showCause(const QString& cause, const QString& error);
    void showMac(const QString& mac);
    void showSeconds(double seconds);
    void showStateWord();

    QString m_port;
    State m_state = State::WaitingForBoard;
    QElapsedTimer m_clock;
    QDeadlineTimer m_waitEnds;
    QLabel* m_stateLabel;
    QLabel* m_adapter;
    QProgressBar* m_progress;
    QLabel* m_mac;
    QLabel* m_seconds;
    QLabel* m_causeLabel;
    QString m_cause;
    QString m_fullError;
};
