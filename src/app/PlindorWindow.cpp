#include "PlindorWindow.h"

#include "ConfigHelper.h"
#include "Diagnostics.h"
#include "GainTable.h"
#include "ui_MainWindow.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QScrollBar>

namespace {
// The window's texts share the form's translation context.
QString translated(const char* text) {
    return QCoreApplication::translate("MainWindow", text);
}
} // namespace

PlindorWindow::PlindorWindow(Dependencies dependencies)
    : QMainWindow(nullptr)
    , ui(std::make_unique<Ui_MainWindow>()) {
    ui->setupUi(this);
    portManager =
        std::make_unique<PortManager>(ui.get(), 1000, true, std::move(dependencies.portLister));
    portManager->setPortOpenQuery([this] { return m_portOpen; });
    portManager->setWatchedFolder(dependencies.portFolder);
    configHelper = std::make_unique<ConfigHelper>(ui.get());
    initSignal();
    setupUi_Ex();
    thread1 = std::make_unique<MyThread_Serial>(std::move(dependencies.worker));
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
}

void PlindorWindow::setupUi_Ex() {
    if (!QFile::exists(QStringLiteral("./w800.ini")))
        configHelper->updateConfig(QString(), QString(), QStringLiteral("115200"),
                                   QStringLiteral("2000000"), defaultGainText());
    else
        configHelper->updateUiByConfig();
}

void PlindorWindow::connectWorker() {
    connect(thread1.get(), &MyThread_Serial::texEdir, this, &PlindorWindow::updateText);
    connect(thread1.get(), &MyThread_Serial::consoleText, this, &PlindorWindow::appendConsoleText);
    connect(thread1.get(), &MyThread_Serial::progress, this, &PlindorWindow::showProgress);
    connect(thread1.get(), &MyThread_Serial::stateChanged, this, &PlindorWindow::showWorkerState);
}

// The one place where the worker's state becomes a caption and the port box's enabled state.
void PlindorWindow::showWorkerState(Worker::State state) {
    m_portOpen = Worker::portIsOpen(state);
    ui->pushButton_open->setText(m_portOpen ? translated("关闭串口") : translated("打开串口"));
    ui->portCombox->setEnabled(!m_portOpen);
}

void PlindorWindow::showProgress(int percent) {
    if (percent >= ui->progressBar->minimum() && percent <= ui->progressBar->maximum())
        ui->progressBar->setValue(percent);
}

void PlindorWindow::startUpload() {
    if (!m_portOpen) {
        updateText(QStringLiteral("请先打开串口！\n"));
        return;
    }
    // The gain table went to the worker with the open command.
    DownloadOptions options;
    options.eraseFlash = ui->checkBox_erase->isChecked();
    options.resetBefore = configHelper->getVal(ConfigHelper::SEC_UPLOAD,
                                               QStringLiteral("ResetBeforeDownload")) == "1";
    thread1->requestDownload(ui->hexfileCombox->currentText(), ui->portCombox->currentText(),
                             options);
}

void PlindorWindow::openSerial() {
    if (m_portOpen) {
        ui->portCombox->setEnabled(true);
        thread1->requestClose();
        return;
    }
    ui->portCombox->setEnabled(false);
    const QString gain = configHelper->getVal(ConfigHelper::SEC_UPLOAD, ConfigHelper::KEY_Gain);
    thread1->requestOpen(
        ui->portCombox->currentText(),
        configHelper->getVal(ConfigHelper::SEC_UPLOAD, ConfigHelper::KEY_SerialBaudRate),
        configHelper->getVal(ConfigHelper::SEC_UPLOAD, ConfigHelper::KEY_UpgradeBaudRate), gain);
    diagnostic(gain);
}

void PlindorWindow::onOpenHexFile() {
    const QString name = QFileDialog::getOpenFileName(this, translated("Choose a HEX file"),
                                                      QStringLiteral("."), translated("HEX (*.*)"));
    if (name.isEmpty())
        return;
    int index = ui->hexfileCombox->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) {
        ui->hexfileCombox->insertItem(0, name);
        index = 0;
    }
    ui->hexfileCombox->setCurrentIndex(index);
}

void PlindorWindow::saveLogFile() {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    const QString name = QFileDialog::getSaveFileName(
        this, translated("另存为"), QStringLiteral("./Receive_%1.txt").arg(stamp),
        translated("All File (*.*);;Txt File (*.txt)"));
    if (name.isEmpty())
        return;
    diagnostic(name);
    QFile file(name);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        file.write(ui->textEdit->toPlainText().toUtf8());
}

void PlindorWindow::textEditClear() {
    ui->textEdit->clear();
}

// Progress travels on its own signal, so every message is text, "Bar:" in it or not.
void PlindorWindow::updateText(const QString& text) {
    if (!text.contains(QStringLiteral("\r\n"))) {
        insertAtEnd(text);
        return;
    }
    ui->textEdit->moveCursor(QTextCursor::End);
    ui->textEdit->append(text);
    ui->textEdit->moveCursor(QTextCursor::End);
}

// Console text is shown exactly as character-by-character insertion at the end would show it,
// in batches, and never read as a progress message.
void PlindorWindow::appendConsoleText(const QString& text) {
    insertAtEnd(text);
    thread1->consoleTextShown();
}

void PlindorWindow::insertAtEnd(const QString& text) {
    ui->textEdit->moveCursor(QTextCursor::End);
    ui->textEdit->insertPlainText(text);
    ui->textEdit->moveCursor(QTextCursor::End);
}

void PlindorWindow::closeEvent(QCloseEvent* event) {
    configHelper->updateConfig(ui->hexfileCombox->currentText(), ui->portCombox->currentText());
    event->accept();
}
