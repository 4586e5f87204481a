/*
 * Builds the main window and connects its form to the port list, the settings, the log view and
 * the serial worker. Button clicks become requests to the worker, and the worker answers by
 * signals that update the log, the progress bar and the port controls. The flag for an open port
 * is set from the worker's state reports, and both the open button and the upload button branch on
 * it. The hex file and port are stored on closing, while the speeds, the gain and the reset choice
 * are read from the settings when a command needs them.
 */
#include "PlindorWindow.h"

#include "ConfigHelper.h"
#include "ConsoleLogView.h"
#include "Diagnostics.h"
#include "GainTable.h"
#include "LiveDownload.h"
#include "LogFileWriter.h"
#include "Version.h"
#include "ui_MainWindow.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

namespace {
// The window's texts share the form's translation context, written out at each call so that
// lupdate finds them.
QString openCaption() {
    return QCoreApplication::translate("MainWindow", "打开串口");
}

// PortManager compares the button's text with its own translation of this same string to decide
// whether a vanished port has to be closed first. Changing the wording or the context here alone
// would stop that close.
QString closeCaption() {
    return QCoreApplication::translate("MainWindow", "关闭串口");
}
} // namespace

// The order matters: the form must exist before PortManager, whose constructor already fills the
// port box, and the log writer before initSignal connects to it. The worker comes last, so
// whatever its signals update is there by then.
PlindorWindow::PlindorWindow(Dependencies dependencies)
    : QMainWindow(nullptr)
    , ui(std::make_unique<Ui_MainWindow>()) {
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("%1 V%2").arg(windowTitle(), QLatin1String(kTarnwellVersion)));
    portManager =
        std::make_unique<PortManager>(ui.get(), 1000, true, std::move(dependencies.portLister));
    portManager->setPortOpenQuery([this] { return m_portOpen; });
    // Reading from the dependencies is still fine after the move above, which took the port lister
    // and no other member.
    portManager->setWatchedFolder(dependencies.portFolder);
    configHelper = std::make_unique<ConfigHelper>(ui.get());
    logView = std::make_unique<ConsoleLogView>(ui->textEdit);
    // Owned through the Qt parent rather than a smart pointer, so it is deleted by the base class
    // after the members are gone.
    logWriter = new LogFileWriter(this);
    initSignal();
    setupUi_Ex();
    thread1 = std::make_unique<SerialWorker>(std::move(dependencies.worker));
    connectWorker();
}

// The worker is stopped before the widgets it reports to go away.
PlindorWindow::~PlindorWindow() {
    thread1->stop();
}

void PlindorWindow::initSignal() {
    connect(ui->uploadButton, &QPushButton::clicked, this, &PlindorWindow::startUpload);
    connect(ui->openHexButton, &QPushButton::clicked, this, &PlindorWindow::onOpenHexFile);
    connect(ui->pushButton_save, &QPushButton::clicked, this, &PlindorWindow::saveLogFile);
    connect(ui->pushButton_clear, &QPushButton::clicked, this, &PlindorWindow::textEditClear);
    connect(ui->pushButton_open, &QPushButton::clicked, this, &PlindorWindow::openSerial);
    connect(logWriter, &LogFileWriter::finished, this, &PlindorWindow::reportLogSave);
}

void PlindorWindow::setupUi_Ex() {
    // Without a settings file the defaults are stored together with an empty firmware path and
    // port. With one, the stored values are put into the form instead.
    if (!QFile::exists(QStringLiteral("./w800.ini"))) {
        configHelper->updateConfig(QString(), QString(), ConfigHelper::FIRST_RUN_SerialBaudRate,
                                   ConfigHelper::FIRST_RUN_UpgradeBaudRate, defaultGainText());
    } else {
        configHelper->updateUiByConfig();
        configHelper->completeUploadSettings();
    }
}

void PlindorWindow::connectWorker() {
    connect(thread1.get(), &SerialWorker::message, this, &PlindorWindow::updateText);
    thread1->showConsoleIn(this, &PlindorWindow::appendConsoleText);
    connect(thread1.get(), &SerialWorker::progress, this, &PlindorWindow::showProgress);
    connect(thread1.get(), &SerialWorker::stateChanged, this, &PlindorWindow::showWorkerState);
}

// The one place where the worker's state becomes a caption and the port box's enabled state.
void PlindorWindow::showWorkerState(Worker::State state) {
    // Set before the widgets, because the caption, the box and later clicks all follow this flag.
    // The caption also tells PortManager that the port is open.
    m_portOpen = Worker::portIsOpen(state);
    ui->pushButton_open->setText(m_portOpen ? closeCaption() : openCaption());
    ui->portCombox->setEnabled(!m_portOpen);
}

void PlindorWindow::showProgress(int percent) {
    // A value outside the bar's range leaves the last one showing: with a range of 0 to 100, both
    // -1 and 101 are dropped.
    if (percent >= ui->progressBar->minimum() && percent <= ui->progressBar->maximum())
        ui->progressBar->setValue(percent);
}

// Collects one download request from two sources: image, port and erase choice from the form,
// speed, gain and reset choice from the settings. It returns once the request is handed over, and
// progress and state arrive later by signal.
void PlindorWindow::startUpload() {
    if (!m_portOpen) {
        updateText(QCoreApplication::translate("MainWindow", "请先打开串口！\n"));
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
    // Just the text "1" turns this on; a missing key reads as empty and so counts as off.
    request.options.resetBefore =
        configHelper->getVal(ConfigHelper::SEC_UPLOAD, ConfigHelper::KEY_ResetBeforeDownload) ==
        "1";
    // The baud rate is the one remembered by openSerial, not the stored setting, which may have
    // changed since the port was opened.
    thread1->requestRun(ui->portCombox->currentText(), chooseDownload(request),
                        {m_consoleBaud, true});
}

// One button both opens and closes, depending on the last state the worker reported. The box is
// switched here at once, without waiting for the worker; the next state report sets it again.
void PlindorWindow::openSerial() {
    if (m_portOpen) {
        ui->portCombox->setEnabled(true);
        thread1->requestClose();
        return;
    }
    const QString settingsProblem = configHelper->uploadSettingsProblem();
    if (!settingsProblem.isEmpty()) {
        logView->appendMessage(settingsProblem + QStringLiteral("\r\n"));
        return;
    }
    ui->portCombox->setEnabled(false);
    // Kept in a member because startUpload passes the same rate on later. Text that is not a
    // number would become 0 here, so the settings are checked first.
    m_consoleBaud =
        configHelper->getVal(ConfigHelper::SEC_UPLOAD, ConfigHelper::KEY_SerialBaudRate).toInt();
    thread1->requestOpen(ui->portCombox->currentText(), m_consoleBaud);
    diagnostic(configHelper->getVal(ConfigHelper::SEC_UPLOAD, ConfigHelper::KEY_Gain));
}

void PlindorWindow::onOpenHexFile() {
    const QString name = QFileDialog::getOpenFileName(
        this, QCoreApplication::translate("MainWindow", "Choose a HEX file"), QStringLiteral("."),
        QCoreApplication::translate("MainWindow", "HEX (*.*)"));
    if (name.isEmpty())
        return;
    // A file already in the list is selected again rather than added twice. Paths that differ in
    // case count as different files.
    int index = ui->hexfileCombox->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) {
        ui->hexfileCombox->insertItem(0, name);
        index = 0;
    }
    ui->hexfileCombox->setCurrentIndex(index);
}

void PlindorWindow::saveLogFile() {
    // Fourteen digits with the year first, so that the suggested names sort by time.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    const QString name = QFileDialog::getSaveFileName(
        this, QCoreApplication::translate("MainWindow", "另存为"),
        QStringLiteral("./Receive_%1.txt").arg(stamp),
        QCoreApplication::translate("MainWindow", "All File (*.*);;Txt File (*.txt)"));
    if (!name.isEmpty())
        saveLogTo(name);
}

// Takes the log's text as it is at this moment. The outcome comes back through reportLogSave.
void PlindorWindow::saveLogTo(const QString& name) {
    diagnostic(name);
    logWriter->save(name, logView->text());
}

// Not modal-blocking: the log keeps running while the box is up.
void PlindorWindow::reportLogSave(const QString& name, const QString& reason) {
    if (reason.isEmpty())
        return;
    // Both arguments go into one arg call, so a "%2" inside the file name is not replaced by the
    // reason. The box is on the heap because open() returns at once, and it deletes itself when
    // closed.
    auto* box = new QMessageBox(
        QMessageBox::Warning, QCoreApplication::translate("MainWindow", "保存接收"),
        QCoreApplication::translate("MainWindow", "无法将接收内容保存到 %1：%2").arg(name, reason),
        QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void PlindorWindow::textEditClear() {
    logView->clear();
}

// Progress travels on its own signal, so every message is text, "Bar:" in it or not.
void PlindorWindow::updateText(const QString& text) {
    logView->appendMessage(text);
}

// Console text is shown in batches and never read as a progress message.
void PlindorWindow::appendConsoleText(const QString& text) {
    logView->appendConsole(text);
}

void PlindorWindow::closeEvent(QCloseEvent* event) {
    // Speeds and gain are not passed, so their stored values stay. A failed write is logged but
    // does not keep the window open.
    if (!configHelper->updateConfig(ui->hexfileCombox->currentText(),
                                    ui->portCombox->currentText())) {
        const QString message =
            QStringLiteral("Settings not saved to %1: %2").arg(config, configHelper->writeError());
        qWarning().noquote() << message;
        logView->appendMessage(message + QStringLiteral("\r\n"));
    }
    event->accept();
}
