#include "window/DeskWindow.h"

#include "Diagnostics.h"
#include "Version.h"
#include "console/ConsoleLogView.h"
#include "console/ConsoleRow.h"
#include "console/LogFileWriter.h"
#include "console/LogFinder.h"
#include "operations/DownloadChoice.h"
#include "settings/ConfigHelper.h"
#include "station/StationView.h"
#include "ui_MainWindow.h"
#include "values/GainTable.h"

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

const QString kConsoleSection = QStringLiteral("console");
const QString kLineEndKey = QStringLiteral("LineEnd");
const QString kHistoryFileName = QStringLiteral("w800-history.txt");
constexpr int kHexFlushMs = 200;
} // namespace

DeskWindow::DeskWindow(Dependencies dependencies)
    : QMainWindow(nullptr)
    , ui(std::make_unique<Ui_MainWindow>()) {
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("%1 V%2").arg(windowTitle(), QLatin1String(kTarnwellVersion)));
    portManager =
        std::make_unique<PortManager>(ui.get(), 1000, true, std::move(dependencies.portLister));
    portManager->setPortOpenQuery([this] { return m_portOpen; });
    portManager->setWatchedFolder(dependencies.portFolder);
    configHelper = std::make_unique<ConfigHelper>(ui.get(), std::move(dependencies.settingsFile));
    logView = std::make_unique<ConsoleLogView>(ui->textEdit);
    logWriter = new LogFileWriter(this);
    m_consoleRow = new ConsoleRow(ui.get(), this);
    m_logFinder = new LogFinder(ui.get(), this);
    m_hexFlush.setSingleShot(true);
    m_hexFlush.setInterval(kHexFlushMs);
    initSignal();
    addStationEntry();
    connectConsoleRow();
    setupUi_Ex();
    thread1 = std::make_unique<SerialWorker>(std::move(dependencies.worker));
    connectWorker();
}

// The worker is stopped before the widgets it reports to go away.
DeskWindow::~DeskWindow() {
    thread1->stop();
}

void DeskWindow::initSignal() {
    connect(ui->uploadButton, &QPushButton::clicked, this, &DeskWindow::startUpload);
    connect(ui->openHexButton, &QPushButton::clicked, this, &DeskWindow::onOpenHexFile);
    connect(ui->pushButton_save, &QPushButton::clicked, this, &DeskWindow::saveLogFile);
    connect(ui->pushButton_clear, &QPushButton::clicked, this, &DeskWindow::textEditClear);
    connect(ui->pushButton_open, &QPushButton::clicked, this, &DeskWindow::openSerial);
    connect(logWriter, &LogFileWriter::finished, this, &DeskWindow::reportLogSave);
}

void DeskWindow::addStationEntry() {
    QMenu* tools = menuBar()->addMenu(QCoreApplication::translate("MainWindow", "工具(&T)"));
    QAction* station =
        tools->addAction(QCoreApplication::translate("MainWindow", "生产视图(&P)..."));
    station->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    connect(station, &QAction::triggered, this, &DeskWindow::openStationView);
}

StationView* DeskWindow::openStationView() {
    if (!m_stationView)
        m_stationView = std::make_unique<StationView>(*configHelper);
    m_stationView->show();
    m_stationView->raise();
    m_stationView->activateWindow();
    return m_stationView.get();
}

void DeskWindow::setupUi_Ex() {
    if (!configHelper->readProblem().isEmpty())
        reportSettingsNotRead(configHelper->readProblem());
    if (!QFile::exists(configHelper->path())) {
        configHelper->updateConfig(QString(), QString(), ConfigHelper::FIRST_RUN_SerialBaudRate,
                                   ConfigHelper::FIRST_RUN_UpgradeBaudRate, defaultGainText());
    } else {
        configHelper->updateUiByConfig();
        configHelper->completeUploadSettings();
    }
    restoreConsoleRow();
}

void DeskWindow::restoreConsoleRow() {
    m_consoleRow->setSpeed(
        configHelper->getVal(ConfigHelper::SEC_UPLOAD, ConfigHelper::KEY_SerialBaudRate));
    m_consoleRow->setLineEnd(LineEnd::fromName(configHelper->getVal(kConsoleSection, kLineEndKey)));
    m_consoleRow->history().load(historyFile());
}

void DeskWindow::connectConsoleRow() {
    connect(m_consoleRow, &ConsoleRow::lineEntered, this, &DeskWindow::sendLine);
    connect(ui->hexBox, &QCheckBox::toggled, this, [this](bool hex) {
        flushHexDump();
        m_consoleFormat.setHex(hex);
    });
    connect(ui->timestampsBox, &QCheckBox::toggled, this,
            [this](bool stamped) { m_consoleFormat.setTimestamps(stamped); });
    connect(&m_hexFlush, &QTimer::timeout, this, &DeskWindow::flushHexDump);
}

QString DeskWindow::besideSettings(const QString& name) const {
    return QFileInfo(configHelper->path()).dir().filePath(name);
}

QString DeskWindow::historyFile() const {
    return besideSettings(kHistoryFileName);
}

void DeskWindow::connectWorker() {
    connect(thread1.get(), &SerialWorker::message, this, &DeskWindow::updateText);
    thread1->showConsoleIn(this, &DeskWindow::appendConsoleText);
    connect(thread1.get(), &SerialWorker::consoleBytes, this, &DeskWindow::appendConsoleBytes);
    connect(thread1.get(), &SerialWorker::progress, this, &DeskWindow::showProgress);
    connect(thread1.get(), &SerialWorker::stateChanged, this, &DeskWindow::showWorkerState);
}

// The one place where the worker's state becomes a caption and the port box's enabled state.
void DeskWindow::showWorkerState(Worker::State state) {
    m_portOpen = Worker::portIsOpen(state);
    ui->pushButton_open->setText(m_portOpen ? closeCaption() : openCaption());
    ui->portCombox->setEnabled(!m_portOpen);
    ui->baudCombox->setEnabled(!m_portOpen);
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
    const QString speedText =
        configHelper->getVal(ConfigHelper::SEC_UPLOAD, ConfigHelper::KEY_UpgradeBaudRate);
    const std::optional<UpgradeSpeed> speed = UpgradeSpeeds::parse(speedText);
    if (!speed) {
        // Refused before the port is touched: the console goes on as it was.
        const QString refusal = UpgradeSpeeds::unsupportedText(speedText);
        diagnostic(refusal, false);
        updateText(refusal.trimmed() + QStringLiteral("\r\n"));
        return;
    }
    DownloadRequest request;
    request.imageFile = ui->hexfileCombox->currentText();
    request.speed = *speed;
    request.gain = configHelper->getVal(ConfigHelper::SEC_UPLOAD, ConfigHelper::KEY_Gain);
    request.options.eraseFlash = ui->checkBox_erase->isChecked();
    request.options.resetBefore =
        configHelper->getVal(ConfigHelper::SEC_UPLOAD, ConfigHelper::KEY_ResetBeforeDownload) ==
        "1";
    request.options.fallback =
        configHelper->getVal(ConfigHelper::SEC_UPLOAD, ConfigHelper::KEY_FallbackBaud) == "1";
    request.options.gainBackupPath =
        besideSettings(QFileInfo(request.options.gainBackupPath).fileName());
    thread1->requestRun(ui->portCombox->currentText(), chooseDownload(request),
                        {m_consoleBaud, true});
}

void DeskWindow::openSerial() {
    // The caption and the boxes follow the worker's state once the port is closed. During a
    // procedure the button cancels it first.
    if (m_portOpen) {
        thread1->cancelRun();
        thread1->requestClose();
        return;
    }
    configHelper->setVal(ConfigHelper::SEC_UPLOAD, ConfigHelper::KEY_SerialBaudRate,
                         m_consoleRow->speed());
    const QString settingsProblem = configHelper->uploadSettingsProblem();
    if (!settingsProblem.isEmpty()) {
        logView->appendMessage(settingsProblem + QStringLiteral("\r\n"));
        return;
    }
    ui->portCombox->setEnabled(false);
    ui->baudCombox->setEnabled(false);
    m_consoleBaud =
        configHelper->getVal(ConfigHelper::SEC_UPLOAD, ConfigHelper::KEY_SerialBaudRate).toInt();
    thread1->requestOpen(ui->portCombox->currentText(), m_consoleBaud);
    diagnostic(configHelper->getVal(ConfigHelper::SEC_UPLOAD, ConfigHelper::KEY_Gain));
}

void DeskWindow::onOpenHexFile() {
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
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    const QString name = QFileDialog::getSaveFileName(
        this, QCoreApplication::translate("MainWindow", "另存为"),
        besideSettings(QStringLiteral("Receive_%1.txt").arg(stamp)),
        QCoreApplication::translate("MainWindow", "All File (*.*);;Txt File (*.txt)"));
    if (!name.isEmpty())
        saveLogTo(name);
}

void DeskWindow::saveLogTo(const QString& name) {
    diagnostic(name);
    logWriter->save(name, logView->text());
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

void DeskWindow::textEditClear() {
    logView->clear();
}

// Progress travels on its own signal, so every message is text, "Bar:" in it or not.
void DeskWindow::updateText(const QString& text) {
    logView->appendMessage(text);
}

// Console text is shown in batches and never read as a progress message.
void DeskWindow::appendConsoleText(const QString& text) {
    showConsole(m_consoleFormat.text(text, QTime::currentTime()));
}

void DeskWindow::appendConsoleBytes(const QByteArray& bytes) {
    if (!m_consoleFormat.isHex())
        return;
    showConsole(m_consoleFormat.bytes(bytes, QTime::currentTime()));
    if (m_consoleFormat.hasHeldBack())
        m_hexFlush.start();
}

void DeskWindow::flushHexDump() {
    showConsole(m_consoleFormat.flush(QTime::currentTime()));
}

void DeskWindow::showConsole(const QString& text) {
    if (!text.isEmpty())
        logView->appendConsole(text);
}

void DeskWindow::sendLine(const QString& line) {
    if (!m_portOpen) {
        updateText(openPortFirst());
        return;
    }
    thread1->requestWrite(m_consoleRow->bytesFor(line));
    m_consoleRow->accept(line);
}

void DeskWindow::saveSettings() {
    configHelper->setVal(kConsoleSection, kLineEndKey, LineEnd::name(m_consoleRow->lineEnd()));
    // A file that could not be read stays as it is; the user was told at start.
    if (configHelper->readProblem().isEmpty() &&
        !configHelper->updateConfig(ui->hexfileCombox->currentText(), ui->portCombox->currentText(),
                                    m_consoleRow->speed())) {
        reportSettingsNotSaved(configHelper->writeError());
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
            .arg(configHelper->path(), reason);
    qWarning().noquote() << message;
    logView->appendMessage(message + QStringLiteral("\r\n"));
    auto* box = new QMessageBox(
        QMessageBox::Warning, QCoreApplication::translate("MainWindow", "读取设置"),
        QCoreApplication::translate("MainWindow", "无法读取设置文件 %1：%2。该文件将保持原样。")
            .arg(QDir::toNativeSeparators(QFileInfo(configHelper->path()).absoluteFilePath()),
                 reason),
        QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// On standard error, in the log and in a box: the window is about to go, the box stays until read.
void DeskWindow::reportSettingsNotSaved(const QString& reason) {
    const QString message =
        QStringLiteral("Settings not saved to %1: %2").arg(configHelper->path(), reason);
    qWarning().noquote() << message;
    logView->appendMessage(message + QStringLiteral("\r\n"));
    QMessageBox::warning(
        this, QCoreApplication::translate("MainWindow", "保存设置"),
        QCoreApplication::translate("MainWindow", "无法将设置保存到 %1：%2")
            .arg(QDir::toNativeSeparators(QFileInfo(configHelper->path()).absoluteFilePath()),
                 reason));
}

void DeskWindow::closeEvent(QCloseEvent* event) {
    // Its boards stop first; its settings share the store written next.
    if (m_stationView)
        m_stationView->close();
    saveSettings();
    event->accept();
}
