/*
 * Shows the station's settings in a form, gives back what the fields hold and keeps a list of the
 * matching ports up to date. m_stored is the common ground: the constructor fills the fields from
 * it, settings lays the fields over a copy of it, and write replaces it. The port list has its own
 * path: a change of the glob or a signal from the watcher ends in listPorts, which rebuilds the
 * items and carries the unticked ones over. The fields have to exist before they are ordered or
 * filled.
 */
#include "station/StationForm.h"

#include "production/Station.h"
#include "settings/SettingsFile.h"
#include "values/PortName.h"
#include "values/UpgradeSpeed.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QListWidget>
#include <QSpinBox>
#include <limits>

StationForm::StationForm(SettingsFile& settings, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_stored(settings.station()) {
    buildFields();
    orderTabs();
    showSettings(m_stored);
}

StationForm::~StationForm() = default;

void StationForm::buildFields() {
    auto* grid = new QFormLayout(this);
    m_image = new QLineEdit(this);
    m_chooseImage = new QPushButton(QStringLiteral("..."), this);
    m_chooseImage->setToolTip(tr("选择固件"));
    connect(m_chooseImage, &QPushButton::clicked, this, &StationForm::chooseImage);
    auto* imageRow = new QHBoxLayout;
    imageRow->addWidget(m_image, 1);
    imageRow->addWidget(m_chooseImage);
    grid->addRow(tr("固件："), imageRow);

    m_ports = new QLineEdit(this);
    m_ports->setPlaceholderText(QStringLiteral("/dev/ttyUSB*"));
    m_portList = new QListWidget(this);
    m_portList->setToolTip(tr("勾选的端口会被烧录"));
    m_portList->setFlow(QListView::LeftToRight);
    m_portList->setWrapping(true);
    m_portList->setMaximumHeight(m_portList->fontMetrics().height() * 3);
    connect(m_ports, &QLineEdit::textChanged, this, &StationForm::watchPorts);
    // itemChanged also fires when code changes an item, which is why listPorts blocks the list's
    // signals while it rebuilds.
    connect(m_portList, &QListWidget::itemChanged, this, &StationForm::tickedChanged);
    grid->addRow(tr("端口（通配）："), m_ports);
    grid->addRow(QString(), m_portList);

    m_speed = new QComboBox(this);
    m_speed->addItems(UpgradeSpeeds::supportedTexts());
    m_erase = new QCheckBox(tr("擦除Flash"), this);
    m_fallback = new QCheckBox(tr("失败时降速重试"), this);
    auto* speedRow = new QHBoxLayout;
    speedRow->addWidget(m_speed);
    speedRow->addWidget(m_erase);
    speedRow->addWidget(m_fallback);
    speedRow->addStretch(1);
    grid->addRow(tr("升级波特率："), speedRow);

    m_expectBoot = new QLineEdit(this);
    m_expectBoot->setPlaceholderText(tr("烧录后控制台应出现的文字（可选）"));
    m_bootTimeout = new QSpinBox(this);
    // The spin box clamps what showSettings gives it: a stored 0 shows as 1 and 900 as 600, and
    // settings returns the shown value.
    m_bootTimeout->setRange(1, 600);
    m_bootTimeout->setSuffix(tr(" 秒"));
    auto* bootRow = new QHBoxLayout;
    bootRow->addWidget(m_expectBoot, 1);
    bootRow->addWidget(new QLabel(tr("等待："), this));
    bootRow->addWidget(m_bootTimeout);
    grid->addRow(tr("启动标志："), bootRow);

    m_ledger = new QLineEdit(this);
    m_ledger->setPlaceholderText(tr("sqlite:文件 或 postgresql://主机/库（可选）"));
    m_report = new QLineEdit(this);
    m_report->setPlaceholderText(tr("每块板一行 JSON（可选）"));
    auto* recordRow = new QHBoxLayout;
    recordRow->addWidget(m_ledger, 1);
    recordRow->addWidget(new QLabel(tr("报告文件："), this));
    recordRow->addWidget(m_report, 1);
    grid->addRow(tr("记录库："), recordRow);

    m_operator = new QLineEdit(this);
    m_lot = new QLineEdit(this);
    // The records keep the labels whole: a field must not cut what the settings hold.
    for (QLineEdit* label : {m_operator, m_lot})
        label->setMaxLength(std::numeric_limits<int>::max());
    auto* labelRow = new QHBoxLayout;
    labelRow->addWidget(m_operator, 1);
    labelRow->addWidget(new QLabel(tr("批次："), this));
    labelRow->addWidget(m_lot, 1);
    grid->addRow(tr("操作员："), labelRow);
}

// Tab walks the form as it reads. The names are the fields' own, for tests and style sheets.
void StationForm::orderTabs() {
    const std::pair<QWidget*, const char*> order[]{{m_image, "image"},
                                                   {m_chooseImage, "chooseImage"},
                                                   {m_ports, "ports"},
                                                   {m_portList, "portList"},
                                                   {m_speed, "speed"},
                                                   {m_erase, "erase"},
                                                   {m_fallback, "fallback"},
                                                   {m_expectBoot, "expectBoot"},
                                                   {m_bootTimeout, "bootTimeout"},
                                                   {m_ledger, "ledger"},
                                                   {m_report, "report"},
                                                   {m_operator, "operator"},
                                                   {m_lot, "lot"}};
    // The first field has no predecessor; from the second on, each is chained to the one before,
    // so the table's order is the tab order.
    QWidget* previous = nullptr;
    for (const auto& [widget, name] : order) {
        widget->setObjectName(QLatin1String(name));
        if (previous)
            setTabOrder(previous, widget);
        previous = widget;
    }
}

// Has to stay the last entry of the table in orderTabs, or a tab order continued from here would
// skip fields.
QWidget* StationForm::lastField() const {
    return m_lot;
}

void StationForm::showSettings(const StationSettings& settings) {
    m_image->setText(settings.image);
    m_ports->setText(settings.ports);
    // A speed the file holds that is none of the five stays in view, and the start names it.
    if (m_speed->findText(settings.upgradeBaudRate) < 0)
        m_speed->addItem(settings.upgradeBaudRate);
    // In a box that is not editable, setCurrentText selects only a text already in the list, so an
    // unknown speed has to be added first.
    m_speed->setCurrentText(settings.upgradeBaudRate);
    m_erase->setChecked(settings.erase);
    m_fallback->setChecked(settings.fallback);
    m_expectBoot->setText(settings.expectBoot);
    m_bootTimeout->setValue(settings.bootTimeout);
    m_ledger->setText(settings.ledgerWithoutPassword());
    m_report->setText(settings.report);
    m_operator->setText(settings.operatorName);
    m_lot->setText(settings.lot);
    // setText emits no textChanged when the text stays the same, as with an empty glob in a new
    // form, so the watcher is started here in any case.
    watchPorts();
}

StationSettings StationForm::settings() const {
    // Starting from the stored settings keeps the values that have no field here, such as locked.
    StationSettings settings = m_stored;
    settings.image = m_image->text().trimmed();
    settings.ports = m_ports->text().trimmed();
    settings.upgradeBaudRate = m_speed->currentText();
    settings.erase = m_erase->isChecked();
    settings.fallback = m_fallback->isChecked();
    // Not trimmed, unlike the other line edits: blanks at either end stay part of the expected
    // text.
    settings.expectBoot = m_expectBoot->text();
    settings.bootTimeout = m_bootTimeout->value();
    // The field never shows the password read from the file; unchanged, it still holds.
    const QString ledger = m_ledger->text().trimmed();
    // A changed address replaces the stored one whole: after an edit of just the database name,
    // the old password is not carried over and has to be typed again.
    if (ledger != m_stored.ledgerWithoutPassword())
        settings.ledger = ledger;
    settings.report = m_report->text().trimmed();
    settings.operatorName = m_operator->text().trimmed();
    settings.lot = m_lot->text().trimmed();
    return settings;
}

QString StationForm::folder() const {
    return QFileInfo(m_settings.path()).absolutePath();
}

QString StationForm::write(const StationSettings& settings) {
    // Taken over before the file is written, so the form works with these settings even when the
    // write fails and the returned text says why.
    m_stored = settings;
    m_settings.setStation(settings);
    if (m_settings.write())
        return {};
    return tr("无法保存设置到 %1：%2")
        .arg(QDir::toNativeSeparators(m_settings.path()), m_settings.writeError());
}

void StationForm::showRunning(bool running) {
    const bool editable = !running && !m_stored.locked;
    // Read-only fields, unlike disabled ones, still let their text be selected and copied.
    for (QLineEdit* edit : {m_image, m_ports, m_expectBoot, m_ledger, m_report, m_operator, m_lot})
        edit->setReadOnly(!editable);
    for (QWidget* widget : std::initializer_list<QWidget*>{m_chooseImage, m_speed, m_erase,
                                                           m_fallback, m_bootTimeout})
        widget->setEnabled(editable);
    // Ticks can still be changed during a run, so running plays no part here; only locked settings
    // close the list.
    m_portList->setEnabled(!m_stored.locked);
}

void StationForm::chooseImage() {
    const QString chosen =
        QFileDialog::getOpenFileName(this, tr("选择固件"), QFileInfo(m_image->text()).path(),
                                     tr("固件 (*.img *.fls);;所有文件 (*)"));
    // A cancelled dialog returns an empty string, which must not wipe the field.
    if (!chosen.isEmpty())
        m_image->setText(chosen);
}

// The list follows what is plugged in, before Start, while running and after Stop.
void StationForm::watchPorts() {
    // The old watcher is destroyed here and its connections go with it, so reports for the
    // previous glob no longer reach the list.
    m_portWatcher = std::make_unique<PortWatcher>();
    // Connected before watch is called, so that a port reported during that call is not missed.
    connect(m_portWatcher.get(), &PortWatcher::appeared, this, &StationForm::listPorts);
    connect(m_portWatcher.get(), &PortWatcher::vanished, this, &StationForm::listPorts);
    // A glob it refuses lists nothing; Start names what is wrong.
    m_portWatcher->watch(settings().resolvedIn(folder()).ports);
    // The new glob may match no port, and then no signal would come to remove the old ones from
    // the list.
    listPorts();
}

void StationForm::listPorts() {
    // Must be read before clear, which deletes the items that hold the ticks. Remembering the
    // unticked ports lets a new port start ticked; one that vanishes is forgotten by the rebuild
    // and comes back ticked.
    const QSet<QString> unticked = portsTicked(false);
    const QSignalBlocker quiet(m_portList);
    m_portList->clear();
    const QString ports = settings().resolvedIn(folder()).ports;
    for (const QString& port : Station::portsListed(ports)) {
        // A device by its name in the glob's folder; a port on another machine by its URL.
        const QString shown = PortName::looksLikeUrl(port) ? port : QFileInfo(port).fileName();
        auto* item = new QListWidgetItem(shown, m_portList);
        item->setData(Qt::UserRole, port);
        item->setToolTip(port);
        item->setCheckState(unticked.contains(port) ? Qt::Unchecked : Qt::Checked);
    }
}

QSet<QString> StationForm::portsTicked(bool ticked) const {
    QSet<QString> ports;
    for (int row = 0; row < m_portList->count(); ++row) {
        const QListWidgetItem* item = m_portList->item(row);
        // One comparison serves both questions: with ticked false it collects the items that are
        // not checked.
        if ((item->checkState() == Qt::Checked) == ticked)
            ports.insert(item->data(Qt::UserRole).toString());
    }
    return ports;
}
