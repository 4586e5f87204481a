#include "PortManager.h"

#include "ui_MainWindow.h"

#include <QCoreApplication>
#include <QSerialPortInfo>
#include <cstdio>

namespace {

// The caption of the open/close button while the port is open, in the window's language.
QString portOpenCaption() {
    return QCoreApplication::translate("MainWindow", "关闭串口");
}

// The names of `names` that are not in `others`, each once, in their first order.
QStringList missingFrom(const QStringList& names, const QStringList& others) {
    QStringList missing;
    for (const QString& name : names) {
        if (!others.contains(name) && !missing.contains(name))
            missing.append(name);
    }
    return missing;
}

// Flushed at once, so that the lines keep their place among other output when piped.
void printLine(const QString& line) {
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

} // namespace

std::optional<QStringList> systemPortNames() {
    QStringList names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        names.append(info.portName());
    return names;
}

PortManager::PortManager(Ui_MainWindow* ui, int queryinterval, bool startmonitor, PortLister lister)
    : m_ui(ui)
    , m_queryinterval(queryinterval)
    , m_lister(std::move(lister)) {
    connect(&m_querytimer, &QTimer::timeout, this, &PortManager::onQueryTimer);
    updateUiComPorts(false);
    if (startmonitor)
        startComPortMonitor();
}

void PortManager::startComPortMonitor() {
    m_querytimer.start(m_queryinterval);
}

void PortManager::stopComPortMonitor() {
    m_querytimer.stop();
}

void PortManager::onQueryTimer() {
    updateUiComPorts(true);
}

// A failed enumeration says nothing about the ports, so the box and the last list stay.
void PortManager::updateUiComPorts(bool showmsg) {
    const std::optional<QStringList> current = m_lister();
    if (!current)
        return;
    for (const QString& name : missingFrom(*current, m_comList))
        addAppearedPort(name, showmsg);
    for (const QString& name : missingFrom(m_comList, *current))
        removeVanishedPort(name, showmsg);
    m_comList = *current;
}

void PortManager::addAppearedPort(const QString& name, bool showmsg) {
    QComboBox* box = m_ui->portCombox;
    // A restored port may be listed already although it was absent until now.
    if (box->findText(name) < 0)
        box->addItem(name);
    if (!showmsg)
        return;
    printLine(QStringLiteral("New port found: %1").arg(name));
    if (box->currentIndex() < 0)
        box->setCurrentIndex(box->findText(name));
}

void PortManager::removeVanishedPort(const QString& name, bool showmsg) {
    QComboBox* box = m_ui->portCombox;
    if (box->findText(name) < 0)
        return;
    // The click runs the window's handler, which sends the worker its close command.
    if (name == box->currentText() && m_ui->pushButton_open->text() == portOpenCaption())
        m_ui->pushButton_open->click();
    box->removeItem(box->findText(name));
    if (showmsg)
        printLine(QStringLiteral("Port removed: %1").arg(name));
}
