#pragma once

#include "ConsoleBatches.h"
#include "ConsoleDecoder.h"
#include "EscapeResetThread.h"
#include "QtSerialLine.h"

#include <QMutex>
#include <QThread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <optional>
#include <vector>

struct WorkerOptions {
    std::chrono::seconds syncTimeout{60};  // first wait for the bootloader
    std::chrono::seconds readyTimeout{60}; // wait for it again after the speed switch
    bool resetAfterDownload = true;
    SerialLineFactory lineFactory = QtSerialLine::factory();
};

// The serial worker: its command loop owns the port, shows the console, and runs the firmware
// download. It talks to its user only through signals, so the window and the command-line
// tool drive the very same code.
class MyThread_Serial : public QThread {
    Q_OBJECT
public:
    using Options = WorkerOptions;
    enum class DownloadOutcome { Success, TransferFailed, Error };
    Q_ENUM(DownloadOutcome)

    explicit MyThread_Serial(Options options = {}, QObject* parent = nullptr);
    ~MyThread_Serial() override;

    // Each hands a command and its values over as one unit.
    void requestOpen(const QString& portName, const QString& serialBaudRate,
                     const QString& upgradeBaudRate, const QString& gain);
    void requestClose();
    void requestDownload(const QString& imageFile, const QString& portName);

    // Ends any transfer, the loop and the reset thread, closes the port and joins. Idempotent.
    void stop();
    QString state() const;
    // The receiver of consoleText() calls this once it has shown a batch.
    void consoleTextShown();

signals:
    void texEdir(const QString& text);
    void consoleText(const QString& text);
    void openCaptionRequested(const QString& caption);
    void portBoxEnableRequested();
    void transferProgress(qint64 bytesAcknowledged, qint64 imageSize);
    void downloadFinished(MyThread_Serial::DownloadOutcome outcome);
    void resetPulseFinished(const QString& error);

protected:
    void run() override;

private:
    struct Command {
        QString handle;
        QString portName;
        QString serialBaudRate;
        QString upgradeBaudRate;
        QString gain;
        QString imageFile;
    };

    // Command loop and terminal.
    Command snapshot() const;
    void setHandle(const QString& handle);
    void openSerial(const Command& command);
    void closeSerial();
    void serialReceive();
    void download(const Command& command);
    void publishConsole(bool force);
    void idle();

    // Port operations on the current port object.
    std::shared_ptr<SerialLine> makeLine(const QString& portName, qint32 baud);
    void replaceLine(std::shared_ptr<SerialLine> line);
    std::shared_ptr<SerialLine> currentLine() const;
    SerialLine& line() const;
    QByteArray getc(int size);
    void open();
    void set_port_baudrate(const QString& baud);
    void releaseRetiredLines();

    // Firmware download.
    void downloadIMG(const Command& command);
    void sync_W800();
    void try_change_baud_speed();
    void loadfirmware();
    void waitForReadyAfterSwitch();
    bool sendImage(QIODevice& image);
    void upload_putc(const QByteArray& data, std::optional<std::chrono::milliseconds> timeout);
    void cancelTransfer();
    void failDownload(const QString& text);
    void pauseFor(std::chrono::milliseconds duration);
    void emitProgress(int percent);
    DownloadOutcome outcome() const;

    Options m_options;
    mutable QMutex m_commandMutex;
    Command m_command;

    mutable QMutex m_lineMutex;
    std::shared_ptr<SerialLine> ser;
    std::vector<std::shared_ptr<SerialLine>> m_retiredLines;

    std::atomic<bool> m_stopping{false};
    std::mutex m_pauseMutex;
    std::condition_variable m_pauseWake;

    ConsoleDecoder m_console;
    ConsoleBatches m_pendingConsole;
    std::atomic<int> m_consoleBatchesInFlight{0};

    // Values of the download under way.
    QString IMG_FILE;
    QString COM_NAME;
    QString UPLOAD_BAUD;
    bool UploadIsOk = false;
    bool m_transferred = false;
    double total_count = 0;
    int point_count = 0;

    std::unique_ptr<EscapeResetThread> sendEscThread;
};
