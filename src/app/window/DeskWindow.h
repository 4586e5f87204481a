#pragma once

#include "settings/const.h"
#include "window/PortManager.h"
#include "worker/ConsoleStream.h"
#include "worker/SerialWorker.h"

#include <QMainWindow>
#include <QTimer>
#include <memory>

class ConfigHelper;
class ConsoleLogView;
class ConsoleRow;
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
    QString settingsFile = config;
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
    SerialWorker* worker() const { return thread1.get(); }
    ConsoleRow* consoleRow() const { return m_consoleRow; }
    LogFinder* logFinder() const { return m_logFinder; }
    // The file of the console row's history, beside the settings.
    QString historyFile() const;
    // The production view, made on first use; it shares the window's settings store.
    StationView* openStationView();

public slots:
    void startUpload();
    void openSerial();
    void onOpenHexFile();
    void saveLogFile();
    void saveLogTo(const QString& name);
    void textEditClear();
    void updateText(const QString& text);
    void appendConsole(const QByteArray& bytes);
    void sendLine(const QString& line);
    void showProgress(int percent);
    void showWorkerState(Worker::State state);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void initSignal();
    void addStationEntry();
    void setupUi_Ex();
    void connectWorker();
    void reportLogSave(const QString& name, const QString& reason);
    void restoreConsoleRow();
    void connectConsoleRow();
    void showConsole(const QByteArray& text);
    void flushHexDump();
    QString besideSettings(const QString& name) const;
    void saveSettings();
    void reportSettingsNotRead(const QString& reason);
    void reportSettingsNotSaved(const QString& reason);

    std::unique_ptr<Ui_MainWindow> ui;
    std::unique_ptr<PortManager> portManager;
    std::unique_ptr<ConfigHelper> configHelper;
    std::unique_ptr<ConsoleLogView> logView;
    LogFileWriter* logWriter; // a child, so that tests can watch it
    ConsoleRow* m_consoleRow; // a child
    LogFinder* m_logFinder;   // a child
    ConsoleStream m_console;
    QTimer m_hexFlush; // a short hex row is shown once the chip has been quiet
    std::unique_ptr<StationView> m_stationView;
    std::unique_ptr<SerialWorker> thread1;
    bool m_portOpen = false;
    qint32 m_consoleBaud = 115200; // of the last open, for the console after a download
};
