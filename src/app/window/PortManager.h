#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class Ui_MainWindow;

// The names of the serial ports present, in the enumeration's order; nullopt when the
// enumeration itself failed.
using PortLister = std::function<std::optional<QStringList>()>;

std::optional<QStringList> systemPortNames();

// The folder whose entries come and go with the serial ports ("/dev" on Linux), or empty where
// there is none to watch. Scanning only when it changes keeps an idle window idle: a scan of
// the system's ports costs milliseconds of CPU.
QString systemPortFolder();

// Keeps the port box in step with the serial ports present, rescanning on a timer or when the
// port folder changes, and tells when a port vanishes: what that means is the window's to decide.
class PortManager : public QObject {
    Q_OBJECT

public:
    explicit PortManager(Ui_MainWindow* ui, int scanIntervalMs = 1000, bool watchAtOnce = false,
                         PortLister lister = systemPortNames);

    // Rescans when `folder` changes instead of on the timer; empty keeps the timer.
    void setWatchedFolder(const QString& folder);
    void startWatching();
    void stopWatching();

signals:
    // Emitted while the port is still in the box, so that it is still the chosen one.
    void vanished(const QString& port);

private:
    void rescan(bool announce);
    void addAppearedPort(const QString& name, bool announce);
    void removeVanishedPort(const QString& name, bool announce);

    Ui_MainWindow* m_ui;
    int m_scanIntervalMs;
    PortLister m_lister;
    QTimer m_scanTimer;
    QString m_watchedFolder;
    std::unique_ptr<QFileSystemWatcher> m_watcher;
    QStringList m_present;
};
