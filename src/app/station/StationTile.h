#pragma once

#include <QElapsedTimer>
#include <QFrame>

class BoardReport;
class QLabel;
class QProgressBar;

// One port of the production view: the port and its adapter, the state as a colour and a word,
// the transfer's progress, the MAC, the seconds and, when the board failed, why.
class StationTile : public QFrame {
    Q_OBJECT
public:
    enum class State { Waiting, Flashing, Passed, Failed, NotBooted, Skipped, Interrupted };

    StationTile(const QString& port, const QString& adapter, QWidget* parent = nullptr);

    State state() const { return m_state; }
    QString stateText() const;
    QString mac() const;
    QString error() const;
    int percent() const;

    // A new board on the port.
    void flashing();
    void showProgress(qint64 done, qint64 total);
    // While flashing: the seconds so far.
    void tick();
    void finished(const BoardReport& report);
    // The board was taken away: the port waits for the next.
    void waiting();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setState(State state);
    void showError(const QString& error);
    void showSeconds(double seconds);

    State m_state = State::Waiting;
    QElapsedTimer m_clock;
    QLabel* m_stateLabel;
    QProgressBar* m_progress;
    QLabel* m_mac;
    QLabel* m_seconds;
    QLabel* m_error;
    QString m_fullError;
};
