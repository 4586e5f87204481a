#include "window/PortManager.h"

#include "Diagnostics.h"
#include "ui_MainWindow.h"

#include <QSerialPortInfo>

namespace {

// The names of `names` that are not in `others`, each once, in their first order.
QStringList missingFrom(const QStringList& names, const QStringList& others) {
    QStringList missing;
    for (const QString& name : names) {
        if (!others.contains(name) && !missing.contains(name))
            missing.append(name);
    }
    return missing;
}

void printLine(const QString& line) {
    diagnostic(lcPorts(), line);
}

} // namespace

std::optional<QStringList> systemPortNames() {
    QStringList names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        names.append(info.portName());
    return names;
}

QString systemPortFolder() {
#ifdef Q_OS_LINUX
    return QStringLiteral("/dev");
#else
    return QString();
#endif
}

PortManager::PortManager(Ui_MainWindow* ui, int scanIntervalMs, bool watchAtOnce, PortLister lister)
    : m_ui(ui)
    , m_scanIntervalMs(scanIntervalMs)
    , m_lister(std::move(lister)) {
    connect(&m_scanTimer, &QTimer::timeout, this, [this] { rescan(true); });
    rescan(false);
    if (watchAtOnce)
        startWatching();
}

void PortManager::setWatchedFolder(const QString& folder) {
    const bool running = m_scanTimer.isActive() || m_watcher;
    stopWatching();
    m_watchedFolder = folder;
    if (running)
        startWatching();
}

void PortManager::startWatching() {
    if (m_watchedFolder.isEmpty()) {
        m_scanTimer.start(m_scanIntervalMs);
        return;
    }
    m_watcher = std::make_unique<QFileSystemWatcher>(QStringList{m_watchedFolder});
    // A change arrives as a burst of entries (the device, its links): one scan after it.
    m_scanTimer.setSingleShot(true);
    connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, &m_scanTimer,
            [this] { m_scanTimer.start(m_scanIntervalMs / 10); });
}

void PortManager::stopWatching() {
    m_scanTimer.stop();
    m_scanTimer.setSingleShot(false);
    m_watcher.reset();
}

// A failed enumeration says nothing about the ports, so the box and the last list stay.
void PortManager::rescan(bool announce) {
    const std::optional<QStringList> current = m_lister();
    if (!current)
        return;
    for (const QString& name : missingFrom(*current, m_present))
        addAppearedPort(name, announce);
    for (const QString& name : missingFrom(m_present, *current))
        removeVanishedPort(name, announce);
    m_present = *current;
}

void PortManager::addAppearedPort(const QString& name, bool announce) {
    QComboBox* box = m_ui->portCombox;
    const QString chosen = box->currentText();
    // A restored port may be listed already although it was absent until now.
    if (box->findText(name) < 0)
        box->addItem(name);
    // The first entry of an empty list would replace a path typed into the box; a chosen port
    // that returns becomes its entry again.
    if (chosen == name)
        box->setCurrentIndex(box->findText(name));
    else if (!chosen.isEmpty())
        box->setEditText(chosen);
    if (!announce)
        return;
    printLine(QStringLiteral("New port found: %1").arg(name));
    // A path typed into the box stays chosen.
    if (box->currentText().isEmpty())
        box->setCurrentIndex(box->findText(name));
}

void PortManager::removeVanishedPort(const QString& name, bool announce) {
    QComboBox* box = m_ui->portCombox;
    if (box->findText(name) < 0)
        return;
    const QString chosen = box->currentText();
    emit vanished(name);
    box->removeItem(box->findText(name));
    // The box keeps its text when an entry goes: a vanished port is no choice, a typed path is.
    box->setEditText(name == chosen ? box->itemText(box->currentIndex()) : chosen);
    if (announce)
        printLine(QStringLiteral("Port removed: %1").arg(name));
}
