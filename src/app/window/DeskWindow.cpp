#include "window/DeskWindow.h"

#include "Diagnostics.h"
#include "Version.h"
#include "console/ConsoleGap.h"
#include "console/ConsoleLogView.h"
#include "console/ConsoleRow.h"
#include "console/LogFileWriter.h"
#include "console/LogFinder.h"
#include "operations/DownloadChoice.h"
#include "station/StationView.h"
#include "ui_MainWindow.h"
#include "values/Failure.h"
#include "values/PortName.h"
#include "window/UploadForm.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenuBar>
#include <QMessageBox>

namespace {
// The window's texts share the form's translation context, written out at each call so that
// lupdate finds them.
QString openCaption() {
    return QCoreApplication::translate("MainWindow", "打开串口");
}

QString closeCaption() {
    return QCoreApplication::translate("MainWindow", "关闭串口");
}

QString openPortFirst() {
    return QCoreApplication::translate("MainWindow", "请先打开串口！\n");
}

// Users keep these files: their names are required as they stand.
const QString kHistoryFileName = QStringLiteral("w800-history.txt");
} // namespace

DeskWindow::DeskWindow(Dependencies dependencies)
    : QMainWindow(nullptr)
    , ui(std::make_unique<Ui_MainWindow>()) {
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("%1 V%2").arg(windowTitle(), QLatin1String(kTarnwellVersion)));
    m_portManager =
        std::make_unique<PortManager>(ui.get(), 1000, true, std::move(dependencies.portLister));
    m_portManager->setWatchedFolder(dependencies.portFolder);
    m_settings = std::make_unique<SettingsFile>(std::move(dependencies.settingsFile));
    m_unlocked = dependencies.unlocked;
    m_logView = std::make_unique<ConsoleLogView>(ui->textEdit);
    m_logWriter = new LogFileWriter(this);
    m_consoleRow = new ConsoleRow(ui.get(), this);
    m_logFinder = new LogFinder(ui.get(), this);
    m_hexFlush.setSingleShot(true);
    m_hexFlush.setInterval(ConsoleStream::kIdleFlush);
    connectButtons();
    addStationEntry();
    connectConsoleRow();
    restoreSettings();
    dependencies.worker.lendConsole = m_settings->console().lend;
    m_worker = std::make_unique<SerialWorker>(std::move(dependencies.worker));
    connectWorker();
}

// The worker is stopped before the widgets it reports to go away.
DeskWindow::~DeskWindow() {
    m_worker->stop();
}

void DeskWindow::connectButtons() {
    connect(ui->uploadButton, &QPushButton::clicked, this, &DeskWindow::startUpload);
    connect(ui->openHexButton, &QPushButton::clicked, this, &DeskWindow::chooseImageFile);
    connect(ui->pushButton_save, &QPushButton::clicked, this, &DeskWindow::saveLogFile);
    connect(ui->pushButton_clear, &QPushButton::clicked, this, &DeskWindow::clearLog);
    connect(ui->pushButton_open, &QPushButton::clicked, this, &DeskWindow::openSerial);
    connect(m_logWriter, &LogFileWriter::finished, this, &DeskWindow::reportLogSave);
    connect(m_portManager.get(), &PortManager::vanished, this, &DeskWindow::closeVanishedPort);
}

void DeskWindow::addStationEntry() {
    QMenu* tools = menuBar()->addMenu(QCoreApplication::translate("MainWindow", "工具(&T)"));
    QAction* station =
        tools->addAction(QCoreApplication::translate("MainWindow", "生产视图(&P)..."));
    station->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    connect(station, &QAction::triggered, this, &DeskWindow::openStationView);
    QAction* records =
        tools->addAction(QCoreApplication::translate("MainWindow", "生产记录(&R)..."));
    connect(records, &QAction::triggered, this, &DeskWindow::openRecordsView);
}

StationView* DeskWindow::openStationView() {
    if (!m_stationView) {
        m_stationView = std::make_unique<StationView>(*m_settings);
        m_stationView->setConsoleRelease(
            [this](const QSet<QString>& ports, std::function<void()> whenFree) {
                return releaseConsoleFor(ports, std::move(whenFree));
            });
        connect(m_stationView.get(), &StationView::recordsWanted, this,
                [this](const StationSettings& station) { m_records.open(station); });
    }
    m_stationView->show();
    m_stationView->raise();
    m_stationView->activateWindow();
    return m_stationView.get();
}

RecordsView* DeskWindow::openRecordsView() {
    const QString folder = QFileInfo(m_settings->path()).absolutePath();
    return m_records.open(m_settings->station().resolvedIn(folder));
}

// The production view takes a port over from the console rather than fail its board.
bool DeskWindow::releaseConsoleFor(const QSet<QString>& ports, std::function<void()> whenFree) {
    if (!m_portOpen)
        return false;
    const QString device = QFileInfo(m_consolePort).canonicalFilePath();
    const bool held = std::any_of(ports.begin(), ports.end(), [&](const QString& port) {
        return port == m_consolePort || QFileInfo(port).canonicalFilePath() == device;
    });
    if (!held)
        return false;
    updateText(QCoreApplication::translate("MainWindow", "控制台已关闭：生产视图将烧录 %1\n")
                   .arg(m_consolePort));
    m_afterClose = std::move(whenFree);
    m_worker->cancelRun();
    m_worker->requestClose();
    return true;
}

void DeskWindow::restoreSettings() {
    if (!m_settings->readProblem().isEmpty())
        reportSettingsNotRead(m_settings->readProblem());
    if (const QString lock = m_settings->station().unknownLock; !lock.isEmpty())
        updateText(QCoreApplication::translate("MainWindow",
                                               "设置 [station] Locked=%1 无法识别，按已锁定处理"
                                               "（Locked=1 锁定，Locked=0 不锁定）\n")
                       .arg(lock));
    if (!m_settings->existed()) {
        m_settings->setUpload(UploadSettings::firstRun());
        m_settings->write();
    } else {
        showUploadSettings(*ui, m_settings->upload());
        m_settings->completeUpload();
    }
    m_consoleRow->setSpeed(m_settings->upload().consoleBaud);
    const ConsoleSettings console = m_settings->console();
    m_consoleRow->setLineEnd(LineEnd::fromName(console.lineEnd));
    m_echoSent = console.echo;
    m_consoleRow->history().load(historyFile());
}

void DeskWindow::connectConsoleRow() {
    connect(m_consoleRow, &ConsoleRow::lineEntered, this, &DeskWindow::sendLine);
    connect(m_consoleRow, &ConsoleRow::lineCut, this, [this](int limit) {
        updateText(QCoreApplication::translate("MainWindow",
                                               "发送行最多容纳 %1 个字符：粘贴的文字只保留了前 %1 "
                                               "个，其余未发送。\n")
                       .arg(limit));
    });
    connect(ui->hexBox, &QCheckBox::toggled, this, [this](bool hex) {
        flushHexDump();
        m_console.setHex(hex);
    });
    connect(ui->timestampsBox, &QCheckBox::toggled, this,
            [this](bool stamped) { m_console.setTimestamps(stamped); });
    connect(&m_hexFlush, &QTimer::timeout, this, &DeskWindow::flushHexDump);
}

QString DeskWindow::historyFile() const {
    return m_settings->besideFile(kHistoryFileName);
}

void DeskWindow::connectWorker() {
    connect(m_worker.get(), &SerialWorker::message, this, &DeskWindow::updateText);
    // One batch at a time: each is drawn, and two drawn in one pass would make one long stall.
    m_worker->showConsoleIn(this, &DeskWindow::appendConsole, 1);
    connect(m_worker.get(), &SerialWorker::progress, this, &DeskWindow::showProgress);
    connect(m_worker.get(), &SerialWorker::stateChanged, this, &DeskWindow::showWorkerState);
    connectLending();
}

// Another Tarnwell command borrows the console's port: the log says when it goes, when it is
// back, and once per loan that what was typed meanwhile was not sent.
void DeskWindow::connectLending() {
    connect(m_worker.get(), &SerialWorker::portLent, this, [this](const QString& borrower) {
        m_dropSaid = false;
        updateText(QCoreApplication::translate("MainWindow", "控制台已把 %1 借给 %2，用完后收回\n")
                       .arg(m_consolePort, borrower));
    });
    connect(m_worker.get(), &SerialWorker::portReturned, this, [this] {
        updateText(QCoreApplication::translate("MainWindow", "%1 已收回，控制台继续\n")
                       .arg(m_consolePort));
    });
    connect(m_worker.get(), &SerialWorker::writeDropped, this, [this] {
        if (!std::exchange(m_dropSaid, true))
            updateText(QCoreApplication::translate("MainWindow", "串口已借出，输入的文字未发送\n"));
    });
}

// The one place where the worker's state becomes a caption and the port box's enabled state.
void DeskWindow::showWorkerState(Worker::State state) {
    m_portOpen = Worker::portIsOpen(state);
    ui->pushButton_open->setText(m_portOpen ? closeCaption() : openCaption());
    ui->portCombox->setEnabled(!m_portOpen);
    ui->baudCombox->setEnabled(!m_portOpen);
    if (!m_portOpen && m_afterClose)
        std::exchange(m_afterClose, {})();
}

void DeskWindow::showProgress(int percent) {
    if (percent >= ui->progressBar->minimum() && percent <= ui->progressBar->maximum())
        ui->progressBar->setValue(percent);
}

void DeskWindow::startUpload() {
    if (!m_portOpen) {
        updateText(openPortFirst());
        return;
    }
    if (ui->hexfileCombox->currentText().trimmed().isEmpty()) {
        updateText(QCoreApplication::translate("MainWindow",
                                               "未选择固件：请先在“固件”中选择或输入固件文件。\n"));
        return;
    }
    if (refusedInLockedFolder())
        return;
    const UploadSettings upload = m_settings->upload();
    DownloadRequest request;
    try {
        request = upload.downloadRequest(
            {ui->hexfileCombox->currentText(), upload.upgradeBaud, ui->checkBox_erase->isChecked(),
             upload.fallback},
            m_settings->besideFile(QFileInfo(DownloadOptions().gainBackupPath).fileName()));
    } catch (const Failure& failure) {
        // Refused before the port is touched: the console goes on as it was.
        diagnostic(failure.text() + QStringLiteral("\r\n"), false);
        updateText(failure.text() + QStringLiteral("\r\n"));
        return;
    }
    m_worker->requestRun(ui->portCombox->currentText(), chooseDownload(request),
                         {m_consoleBaud, true});
}

// A kiosk's boards are flashed by its production view; a technician at that PC starts the
// window with --unlock.
bool DeskWindow::refusedInLockedFolder() {
    if (m_unlocked || !m_settings->isLocked())
        return false;
    updateText(QCoreApplication::translate(
        "MainWindow", "设置已锁定（[station] Locked=1）：此文件夹只由生产视图烧录；"
                      "如需在此下载，请以 --unlock 启动。\n"));
    return true;
}

void DeskWindow::openSerial() {
    // The caption and the boxes follow the worker's state once the port is closed. During a
    // procedure the button cancels it first.
    if (m_portOpen) {
        m_worker->cancelRun();
        m_worker->requestClose();
        return;
    }
    const QString port = ui->portCombox->currentText();
    if (m_stationView && m_stationView->flashes(port)) {
        updateText(
            QCoreApplication::translate("MainWindow", "生产视图正在烧录 %1，控制台不能打开它。\n")
                .arg(PortName::shownName(port)));
        return;
    }
    UploadSettings upload = m_settings->upload();
    upload.consoleBaud = m_consoleRow->speed();
    m_settings->setUpload(upload);
    const QString settingsProblem = upload.speedProblem(m_settings->path());
    if (!settingsProblem.isEmpty()) {
        m_logView->appendMessage(settingsProblem + QStringLiteral("\r\n"));
        return;
    }
    ui->portCombox->setEnabled(false);
    ui->baudCombox->setEnabled(false);
    m_consoleBaud = upload.consoleBaud.toInt();
    m_consolePort = port;
    m_worker->requestOpen(port, m_consoleBaud);
    diagnostic(upload.gain);
}

// The port the console holds went away: the console closes, as if the user had closed it.
void DeskWindow::closeVanishedPort(const QString& port) {
    if (!m_portOpen || port != ui->portCombox->currentText())
        return;
    m_worker->cancelRun();
    m_worker->requestClose();
}

void DeskWindow::chooseImageFile() {
    const QString name = QFileDialog::getOpenFileName(
        this, QCoreApplication::translate("MainWindow", "Choose a HEX file"), QStringLiteral("."),
        QCoreApplication::translate("MainWindow", "HEX (*.*)"));
    if (name.isEmpty())
        return;
    int index = ui->hexfileCombox->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) {
        ui->hexfileCombox->insertItem(0, name);
        index = 0;
    }
    ui->hexfileCombox->setCurrentIndex(index);
}

void DeskWindow::saveLogFile() {
    // Users know the saved logs by this name: it is required as it stands.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    const QString name = QFileDialog::getSaveFileName(
        this, QCoreApplication::translate("MainWindow", "另存为"),
        m_settings->besideFile(QStringLiteral("Receive_%1.txt").arg(stamp)),
        QCoreApplication::translate("MainWindow", "All File (*.*);;Txt File (*.txt)"));
    if (!name.isEmpty())
        saveLogTo(name);
}

void DeskWindow::saveLogTo(const QString& name) {
    diagnostic(name);
    m_logWriter->save(name, m_logView->text());
}

// Not modal-blocking: the log keeps running while the box is up.
void DeskWindow::reportLogSave(const QString& name, const QString& reason) {
    if (reason.isEmpty())
        return;
    auto* box = new QMessageBox(
        QMessageBox::Warning, QCoreApplication::translate("MainWindow", "保存接收"),
        QCoreApplication::translate("MainWindow", "无法将接收内容保存到 %1：%2").arg(name, reason),
        QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void DeskWindow::clearLog() {
    m_logView->clear();
}

// Progress travels on its own signal, so every message is text, "Bar:" in it or not.
void DeskWindow::updateText(const QString& text) {
    m_logView->appendMessage(text);
}

// Console text is shown in batches and never read as a progress message.
// A log file being saved takes all the text, also what the view leaves out in a gap.
void DeskWindow::appendConsole(const QByteArray& bytes) {
    const QByteArray text = m_console.show(bytes);
    m_logWriter->append(text);
    const auto leftOut =
        m_logWriter->isKeeping() ? ConsoleGap::LeftOut::InLogFile : ConsoleGap::LeftOut::Lost;
    showConsole(ConsoleGap::fit(text, leftOut));
    if (m_console.hasHeldBack())
        m_hexFlush.start();
}

void DeskWindow::flushHexDump() {
    const QByteArray text = m_console.flush();
    m_logWriter->append(text);
    showConsole(text);
}

void DeskWindow::showConsole(const QByteArray& text) {
    if (!text.isEmpty())
        m_logView->appendConsole(QString::fromUtf8(text));
}

void DeskWindow::sendLine(const QString& line) {
    if (!m_portOpen) {
        updateText(openPortFirst());
        return;
    }
    m_worker->requestWrite(m_consoleRow->bytesFor(line));
    if (m_echoSent)
        m_logView->appendSent(line);
    m_consoleRow->accept(line);
}

void DeskWindow::saveSettings() {
    UploadSettings upload = m_settings->upload();
    upload.image = ui->hexfileCombox->currentText();
    upload.port = ui->portCombox->currentText();
    upload.consoleBaud = m_consoleRow->speed();
    m_settings->setUpload(upload);
    m_settings->setConsole({LineEnd::name(m_consoleRow->lineEnd()), m_echoSent});
    // A file that could not be read stays as it is; the user was told at start.
    if (m_settings->readProblem().isEmpty() && !m_settings->write()) {
        reportSettingsNotSaved(m_settings->writeError());
        return;
    }
    QString historyError;
    if (!m_consoleRow->history().save(historyFile(), &historyError)) {
        qWarning().noquote() << QStringLiteral("Console history not saved to %1: %2")
                                    .arg(historyFile(), historyError);
    }
}

// On standard error, in the log and in a box that does not hold up the start.
void DeskWindow::reportSettingsNotRead(const QString& reason) {
    const QString message =
        QStringLiteral("Settings not read from %1: %2; the file is left as it is")
            .arg(m_settings->path(), reason);
    qWarning().noquote() << message;
    m_logView->appendMessage(message + QStringLiteral("\r\n"));
    auto* box = new QMessageBox(
        QMessageBox::Warning, QCoreApplication::translate("MainWindow", "读取设置"),
        QCoreApplication::translate("MainWindow", "无法读取设置文件 %1：%2。该文件将保持原样。")
            .arg(QDir::toNativeSeparators(QFileInfo(m_settings->path()).absoluteFilePath()),
                 reason),
        QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// On standard error, in the log and in a box: the window is about to go, the box stays until read.
void DeskWindow::reportSettingsNotSaved(const QString& reason) {
    const QString message =
        QStringLiteral("Settings not saved to %1: %2").arg(m_settings->path(), reason);
    qWarning().noquote() << message;
    m_logView->appendMessage(message + QStringLiteral("\r\n"));
    QMessageBox::warning(
        this, QCoreApplication::translate("MainWindow", "保存设置"),
        QCoreApplication::translate("MainWindow", "无法将设置保存到 %1：%2")
            .arg(QDir::toNativeSeparators(QFileInfo(m_settings->path()).absoluteFilePath()),
                 reason));
}

void DeskWindow::closeEvent(QCloseEvent* event) {
    // Its boards stop first; its settings share the store written next.
    if (m_stationView)
        m_stationView->close();
    saveSettings();
    event->accept();
}
