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

// Whether the window has the port open.
using PortOpenQuery = std::function<bool()>;

// Keeps the port box in step with the serial ports present, rescanning on a timer, and has the
// window close the open port when that port disappears (it asks the window whether it is open).
class PortManager : public QObject {
    Q_OBJECT

public:
    explicit PortManager(Ui_MainWindow* ui, int queryinterval = 1000, bool startmonitor = false,
                         PortLister lister = systemPortNames);

    void setPortOpenQuery(PortOpenQuery query);
    // Rescans when `folder` changes instead of on the timer; empty keeps the timer.
    void setWatchedFolder(const QString& folder);
    void startComPortMonitor();
    void stopComPortMonitor();

private:
    void onQueryTimer();
    void updateUiComPorts(bool showmsg);
    void addAppearedPort(const QString& name, bool showmsg);
    void removeVanishedPort(const QString& name, bool showmsg);

    Ui_MainWindow* m_ui;
    int m_queryinterval;
    PortLister m_lister;
    PortOpenQuery m_portIsOpen;
    QTimer m_querytimer;
    QString m_watchedFolder;
    std::unique_ptr<QFileSystemWatcher> m_watcher;
    QStringList m_comList;
};
