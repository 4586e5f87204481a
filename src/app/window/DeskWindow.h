#pragma once

#include "records/RecordsOpener.h"
#include "settings/SettingsFile.h"
#include "window/PortManager.h"
#include "worker/ConsoleStream.h"
#include "worker/SerialWorker.h"

#include <QMainWindow>
#include <QTimer>
#include <memory>

class ConsoleLogView;
class ConsoleRow;
class RecordsView;
class StationView;
class LogFileWriter;
class LogFinder;
class Ui_MainWindow;

// What the window builds on; tests replace the port enumeration and the worker's timings.
struct WindowDependencies {
    WorkerOptions worker;
    PortLister portLister = systemPortNames;
    QString portFolder = systemPortFolder();
    // w800.ini; the console history and the gain backup lie beside it.
    QString settingsFile = SettingsFile::kFileName;
    // Started with --unlock: a download is allowed in a locked folder.
    bool unlocked = false;
};

// The main window's controller: hands the user's commands to the serial worker and shows what
// the worker reports. Serial, bootloader and settings logic live in the classes it owns.
class DeskWindow : public QMainWindow {
    Q_OBJECT
public:
    using Dependencies = WindowDependencies;

    explicit DeskWindow(Dependencies dependencies = {});
    ~DeskWindow() override;

    Ui_MainWindow* form() const { return ui.get(); }
    SerialWorker* worker() const { return m_worker.get(); }
    ConsoleRow* consoleRow() const { return m_consoleRow; }
    LogFinder* logFinder() const { return m_logFinder; }
    // The file of the console row's history, beside the settings.
    QString historyFile() const;
    // The production view, made on first use; it shares the window's settings store.
    StationView* openStationView();
    // The records view on the station's ledger, made on first use; the production view opens
    // the same one.
    RecordsView* openRecordsView();

public slots:
    void startUpload();
    void openSerial();
    void chooseImageFile();
    void saveLogFile();
    void saveLogTo(const QString& name);
    void clearLog();
    void updateText(const QString& text);
    void appendConsole(const QByteArray& bytes);
    void sendLine(const QString& line);
    void showProgress(int percent);
    void showWorkerState(Worker::State state);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void connectButtons();
    void addStationEntry();
    void restoreSettings();
    void closeVanishedPort(const QString& port);
    bool refusedInLockedFolder();
    bool releaseConsoleFor(const QSet<QString>& ports, std::function<void()> whenFree);
    void connectWorker();
    void connectLending();
    void reportLogSave(const QString& name, const QString& reason);
    void connectConsoleRow();
    void showConsole(const QByteArray& text);
    void flushHexDump();
    void saveSettings();
    void reportSettingsNotRead(const QString& reason);
    void reportSettingsNotSaved(const QString& reason);

    std::unique_ptr<Ui_MainWindow> ui;
    std::unique_ptr<PortManager> m_portManager;
    std::unique_ptr<SettingsFile> m_settings;
    bool m_unlocked = false;
    std::unique_ptr<ConsoleLogView> m_logView;
    LogFileWriter* m_logWriter; // a child, so that tests can watch it
    ConsoleRow* m_consoleRow;   // a child
    LogFinder* m_logFinder;     // a child
    ConsoleStream m_console;
    bool m_echoSent = true;  // lines sent are shown in the log
    QTimer m_hexFlush;       // a short hex row is shown once the chip has been quiet this long
    RecordsOpener m_records; // outlives the production view, which opens it
    std::unique_ptr<StationView> m_stationView;
    std::unique_ptr<SerialWorker> m_worker;
    bool m_portOpen = false;
    QString m_consolePort;              // of the last open
    bool m_dropSaid = false;            // during this loan of the console's port
    std::function<void()> m_afterClose; // the production view waits for the console's port
    qint32 m_consoleBaud = 115200;      // of the last open, for the console after a download
};
