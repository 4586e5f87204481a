#pragma once

#include "PortManager.h"
#include "SerialWorker.h"

#include <QMainWindow>
#include <memory>

class ConfigHelper;
class ConsoleLogView;
class LogFileWriter;
class Ui_MainWindow;

// What the window builds on; tests replace the port enumeration and the worker's timings.
struct WindowDependencies {
    WorkerOptions worker;
    PortLister portLister = systemPortNames;
    QString portFolder = systemPortFolder();
};

// The main window's controller: hands the user's commands to the serial worker and shows what
// the worker reports. Serial, bootloader and settings logic live in the classes it owns.
class PlindorWindow : public QMainWindow {
    Q_OBJECT
public:
    using Dependencies = WindowDependencies;

    explicit PlindorWindow(Dependencies dependencies = {});
    ~PlindorWindow() override;

    Ui_MainWindow* form() const { return ui.get(); }
    SerialWorker* worker() const { return thread1.get(); }

public slots:
    void startUpload();
    void openSerial();
    void onOpenHexFile();
    void saveLogFile();
    void saveLogTo(const QString& name);
    void textEditClear();
    void updateText(const QString& text);
    void appendConsoleText(const QString& text);
    void showProgress(int percent);
    void showWorkerState(Worker::State state);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void initSignal();
    void setupUi_Ex();
    void connectWorker();
    void reportLogSave(const QString& name, const QString& reason);

    std::unique_ptr<Ui_MainWindow> ui;
    std::unique_ptr<PortManager> portManager;
    std::unique_ptr<ConfigHelper> configHelper;
    std::unique_ptr<ConsoleLogView> logView;
    LogFileWriter* logWriter; // a child, so that tests can watch it
    std::unique_ptr<SerialWorker> thread1;
    bool m_portOpen = false;
    qint32 m_consoleBaud = 115200; // of the last open, for the console after a download
};
