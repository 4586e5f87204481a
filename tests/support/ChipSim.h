#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <chrono>

// Runs tarnwell-chipsim as a child process and follows the event lines it prints, one per
// event (see the simulator's --help). The process ends with this object.
class ChipSim {
public:
    ChipSim();
    ~ChipSim();
    ChipSim(const ChipSim&) = delete;
    ChipSim& operator=(const ChipSim&) = delete;

    // Starts the simulator and waits for its first line, the port to open. On failure returns
    // false, and errorString() says why, as does a warning in the test's output.
    bool start(const QStringList& arguments,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));
    QString errorString() const { return m_error; }
    QString portName() const { return m_portName; }

    // Waits for an event line starting with `prefix` that comes after the line the last
    // successful wait matched, so the same event can be awaited twice in a row.
    bool waitForEvent(const QString& prefix, std::chrono::milliseconds timeout);
    // Every event line so far, the port name excluded.
    QStringList events();

    bool waitForExit(std::chrono::milliseconds timeout);
    qint64 processId() const { return m_process.processId(); }
    int exitCode() const { return m_process.exitCode(); }

private:
    bool fail(const QString& error);
    void collectLines();
    qsizetype findEvent(const QString& prefix) const;

    QProcess m_process;
    QByteArray m_partial;
    QStringList m_events;
    qsizetype m_matched = 0; // events before this index are behind the last match
    QString m_portName;
    QString m_error;
};
