#include "station/StationView.h"

#include "board/BoardReport.h"
#include "ledger/Spool.h"
#include "production/SerialAdapters.h"
#include "production/Station.h"
#include "records/RecordsView.h"
#include "settings/SettingsFile.h"
#include "station/GlobWords.h"
#include "station/NoteWords.h"
#include "station/RunCharts.h"
#include "station/StartCheck.h"
#include "station/StationRun.h"
#include "station/StationTile.h"
#include "values/Failure.h"
#include "values/PortName.h"
#include "values/UpgradeSpeed.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QThreadPool>
#include <QVBoxLayout>
#include <limits>

using namespace std::chrono_literals;

namespace {
QString clockText(double seconds) {
    const int whole = int(seconds);
    return QStringLiteral("%1:%2:%3")
        .arg(whole / 3600)
        .arg(whole / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}
} // namespace

StationView::StationView(SettingsFile& settings, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_loaded(settings.station()) {
    setWindowTitle(tr("Tarnwell 生产视图"));
    auto* layout = new QVBoxLayout(this);
    // The form scrolls rather than push the window past a small screen's height.
    auto* formScroll = new QScrollArea(this);
    formScroll->setWidgetResizable(true);
    formScroll->setFrameShape(QFrame::NoFrame);
    m_form = formScroll;
    formScroll->setWidget(buildForm());
    layout->addWidget(formScroll);
    layout->addWidget(buildButtons());
    m_counters = new QLabel(this);
    QFont large = m_counters->font();
    large.setPointSizeF(large.pointSizeF() * 1.3);
    large.setBold(true);
    m_counters->setFont(large);
    m_counters->setWordWrap(true);
    m_runCharts = new RunCharts(this);
    auto* countersRow = new QHBoxLayout;
    // Two thirds for the counters: English's need two lines of it on a 1280x720 screen at scale 2.
    countersRow->addWidget(m_counters, 2);
    countersRow->addWidget(m_runCharts, 1);
    layout->addLayout(countersRow);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    m_tileArea = new QWidget(scroll);
    m_tileGrid = new QGridLayout(m_tileArea);
    // Tight, so that a small screen's rows keep their room for a cause of three lines.
    m_tileGrid->setContentsMargins(4, 4, 4, 4);
    m_tileGrid->setSpacing(4);
    scroll->setWidget(m_tileArea);
    m_tileArea->installEventFilter(this);
    layout->addWidget(scroll, 1);
    layout->addWidget(buildDetailsPane());
    orderTabs();

    showSettings(m_loaded);
    showRunning(false);
    showCounters();
    if (m_loaded.locked)
        showStatus(tr("设置已锁定（Locked=1），只能开始和停止。"), false);
    // A child by name, so that a test can see whether it runs.
    m_ticker.setParent(this);
    m_ticker.setObjectName(QStringLiteral("clockTicker"));
    m_ticker.setInterval(1s);
    connect(&m_ticker, &QTimer::timeout, this, &StationView::tick);
    resize(960, 640);
}

StationView::~StationView() {
    stop();
}

QWidget* StationView::buildForm() {
    auto* form = new QWidget(this);
    auto* grid = new QFormLayout(form);
    m_image = new QLineEdit(form);
    m_chooseImage = new QPushButton(QStringLiteral("..."), form);
    m_chooseImage->setToolTip(tr("选择固件"));
    connect(m_chooseImage, &QPushButton::clicked, this, &StationView::chooseImage);
    auto* imageRow = new QHBoxLayout;
    imageRow->addWidget(m_image, 1);
    imageRow->addWidget(m_chooseImage);
    grid->addRow(tr("固件："), imageRow);

    m_ports = new QLineEdit(form);
    m_ports->setPlaceholderText(QStringLiteral("/dev/ttyUSB*"));
    m_portList = new QListWidget(form);
    m_portList->setToolTip(tr("勾选的端口会被烧录"));
    m_portList->setFlow(QListView::LeftToRight);
    m_portList->setWrapping(true);
    m_portList->setMaximumHeight(m_portList->fontMetrics().height() * 3);
    connect(m_ports, &QLineEdit::textChanged, this, &StationView::watchPorts);
    // A port unticked while the boards run is left alone from its next board on.
    connect(m_portList, &QListWidget::itemChanged, this, [this] {
        if (m_run)
            m_run->station().leaveAlone(portsTicked(false));
    });
    grid->addRow(tr("端口（通配）："), m_ports);
    grid->addRow(QString(), m_portList);

    m_speed = new QComboBox(form);
    m_speed->addItems(UpgradeSpeeds::supportedTexts());
    m_erase = new QCheckBox(tr("擦除Flash"), form);
    m_fallback = new QCheckBox(tr("失败时降速重试"), form);
    auto* speedRow = new QHBoxLayout;
    speedRow->addWidget(m_speed);
    speedRow->addWidget(m_erase);
    speedRow->addWidget(m_fallback);
    speedRow->addStretch(1);
    grid->addRow(tr("升级波特率："), speedRow);

    m_expectBoot = new QLineEdit(form);
    m_expectBoot->setPlaceholderText(tr("烧录后控制台应出现的文字（可选）"));
    m_bootTimeout = new QSpinBox(form);
    m_bootTimeout->setRange(1, 600);
    m_bootTimeout->setSuffix(tr(" 秒"));
    auto* bootRow = new QHBoxLayout;
    bootRow->addWidget(m_expectBoot, 1);
    bootRow->addWidget(new QLabel(tr("等待："), form));
    bootRow->addWidget(m_bootTimeout);
    grid->addRow(tr("启动标志："), bootRow);

    m_ledger = new QLineEdit(form);
    m_ledger->setPlaceholderText(tr("sqlite:文件 或 postgresql://主机/库（可选）"));
    m_report = new QLineEdit(form);
    m_report->setPlaceholderText(tr("每块板一行 JSON（可选）"));
    auto* recordRow = new QHBoxLayout;
    recordRow->addWidget(m_ledger, 1);
    recordRow->addWidget(new QLabel(tr("报告文件："), form));
    recordRow->addWidget(m_report, 1);
    grid->addRow(tr("记录库："), recordRow);

    m_operator = new QLineEdit(form);
    m_lot = new QLineEdit(form);
    // The records keep the labels whole: a field must not cut what the settings hold.
    for (QLineEdit* label : {m_operator, m_lot})
        label->setMaxLength(std::numeric_limits<int>::max());
    auto* labelRow = new QHBoxLayout;
    labelRow->addWidget(m_operator, 1);
    labelRow->addWidget(new QLabel(tr("批次："), form));
    labelRow->addWidget(m_lot, 1);
    grid->addRow(tr("操作员："), labelRow);
    return form;
}

// Tab walks the form as it reads, then Start, Stop and Settings. The names are the fields' own,
// for tests and style sheets.
void StationView::orderTabs() {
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
                                                   {m_lot, "lot"},
                                                   {m_start, "start"},
                                                   {m_stop, "stop"},
                                                   {m_showSettings, "settings"}};
    QWidget* previous = nullptr;
    for (const auto& [widget, name] : order) {
        widget->setObjectName(QLatin1String(name));
        if (previous)
            setTabOrder(previous, widget);
        previous = widget;
    }
}

// Tool tips need a window manager, which a kiosk may lack: a click on a tile shows its whole
// message here.
QWidget* StationView::buildDetailsPane() {
    m_detailsPane = new QWidget(this);
    auto* row = new QHBoxLayout(m_detailsPane);
    row->setContentsMargins(0, 0, 0, 0);
    m_details = new QPlainTextEdit(m_detailsPane);
    m_details->setReadOnly(true);
    m_details->setMaximumHeight(m_details->fontMetrics().lineSpacing() * 5);
    auto* close = new QPushButton(tr("关闭"), m_detailsPane);
    connect(close, &QPushButton::clicked, m_detailsPane, &QWidget::hide);
    row->addWidget(m_details, 1);
    row->addWidget(close, 0, Qt::AlignTop);
    m_detailsPane->hide();
    return m_detailsPane;
}

QWidget* StationView::buildButtons() {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // While the boards run the tiles want the room; the settings are a click away.
    m_start = new QPushButton(tr("开始"), row);
    m_stop = new QPushButton(tr("停止"), row);
    m_showSettings = new QPushButton(tr("设置"), row);
    m_showSettings->setCheckable(true);
    m_showSettings->setChecked(true);
    connect(m_showSettings, &QPushButton::toggled, m_form, &QWidget::setVisible);
    m_status = new QLabel(row);
    m_status->setWordWrap(true);
    connect(m_start, &QPushButton::clicked, this, &StationView::start);
    connect(m_stop, &QPushButton::clicked, this, &StationView::stop);
    auto* records = new QPushButton(tr("记录"), row);
    connect(records, &QPushButton::clicked, this, &StationView::openRecords);
    layout->addWidget(m_start);
    layout->addWidget(m_stop);
    layout->addWidget(m_showSettings);
    layout->addWidget(records);
    layout->addWidget(m_status, 1);
    return row;
}

void StationView::showSettings(const StationSettings& settings) {
    m_image->setText(settings.image);
    m_ports->setText(settings.ports);
    // A speed the file holds that is none of the five stays in view, and the start names it.
    if (m_speed->findText(settings.upgradeBaudRate) < 0)
        m_speed->addItem(settings.upgradeBaudRate);
    m_speed->setCurrentText(settings.upgradeBaudRate);
    m_erase->setChecked(settings.erase);
    m_fallback->setChecked(settings.fallback);
    m_expectBoot->setText(settings.expectBoot);
    m_bootTimeout->setValue(settings.bootTimeout);
    m_ledger->setText(settings.ledgerWithoutPassword());
    m_report->setText(settings.report);
    m_operator->setText(settings.operatorName);
    m_lot->setText(settings.lot);
    watchPorts();
}

StationSettings StationView::settingsFromForm() const {
    StationSettings settings = m_loaded;
    settings.image = m_image->text().trimmed();
    settings.ports = m_ports->text().trimmed();
    settings.upgradeBaudRate = m_speed->currentText();
    settings.erase = m_erase->isChecked();
    settings.fallback = m_fallback->isChecked();
    settings.expectBoot = m_expectBoot->text();
    settings.bootTimeout = m_bootTimeout->value();
    // The field never shows the password read from the file; unchanged, it still holds.
    const QString ledger = m_ledger->text().trimmed();
    if (ledger != m_loaded.ledgerWithoutPassword())
        settings.ledger = ledger;
    settings.report = m_report->text().trimmed();
    settings.operatorName = m_operator->text().trimmed();
    settings.lot = m_lot->text().trimmed();
    return settings;
}

void StationView::setFormEditable(bool editable) {
    for (QLineEdit* edit : {m_image, m_ports, m_expectBoot, m_ledger, m_report, m_operator, m_lot})
        edit->setReadOnly(!editable);
    for (QWidget* widget : std::initializer_list<QWidget*>{m_chooseImage, m_speed, m_erase,
                                                           m_fallback, m_bootTimeout, m_portList})
        widget->setEnabled(editable);
}

void StationView::chooseImage() {
    const QString chosen =
        QFileDialog::getOpenFileName(this, tr("选择固件"), QFileInfo(m_image->text()).path(),
                                     tr("固件 (*.img *.fls);;所有文件 (*)"));
    if (!chosen.isEmpty())
        m_image->setText(chosen);
}

QString StationView::settingsFolder() const {
    return QFileInfo(m_settings.path()).absolutePath();
}

// The list follows what is plugged in, before Start, while running and after Stop.
void StationView::watchPorts() {
    m_portWatcher = std::make_unique<PortWatcher>();
    connect(m_portWatcher.get(), &PortWatcher::appeared, this, &StationView::listPorts);
    connect(m_portWatcher.get(), &PortWatcher::vanished, this, &StationView::listPorts);
    // A glob it refuses lists nothing; Start names what is wrong.
    m_portWatcher->watch(settingsFromForm().resolvedIn(settingsFolder()).ports);
    listPorts();
}

void StationView::listPorts() {
    const QSet<QString> unticked = portsTicked(false);
    const QSignalBlocker quiet(m_portList);
    m_portList->clear();
    const QString ports = settingsFromForm().resolvedIn(settingsFolder()).ports;
    for (const QString& port : Station::portsListed(ports)) {
        // A device by its name in the glob's folder; a port on another machine by its URL.
        const QString shown = PortName::looksLikeUrl(port) ? port : QFileInfo(port).fileName();
        auto* item = new QListWidgetItem(shown, m_portList);
        item->setData(Qt::UserRole, port);
        item->setToolTip(port);
        item->setCheckState(unticked.contains(port) ? Qt::Unchecked : Qt::Checked);
    }
}

QSet<QString> StationView::portsTicked(bool ticked) const {
    QSet<QString> ports;
    for (int row = 0; row < m_portList->count(); ++row) {
        const QListWidgetItem* item = m_portList->item(row);
        if ((item->checkState() == Qt::Checked) == ticked)
            ports.insert(item->data(Qt::UserRole).toString());
    }
    return ports;
}

StationRun::Plan StationView::planFor(const StationSettings& settings) const {
    StationRun::Plan plan;
    plan.flash = settings.flashSettings(
        m_settings.upload(),
        m_settings.besideFile(QFileInfo(DownloadOptions().gainBackupPath).fileName()));
    plan.glob = settings.ports;
    plan.reportPath = settings.report;
    plan.ledger = settings.ledger;
    plan.spoolPath = m_settings.besideFile(Spool::defaultPath());
    plan.leftAlone = portsTicked(false);
    plan.clock = m_clock;
    return plan;
}

bool StationView::flashes(const QString& port) const {
    if (!m_run)
        return false;
    const QString device = QFileInfo(port).canonicalFilePath();
    for (const QString& ticked : portsTicked(true)) {
        if (ticked == port || QFileInfo(ticked).canonicalFilePath() == device)
            return true;
    }
    return false;
}

// Every problem is named at once; the window's console gives up a port the boards need.
void StationView::start() {
    if (m_run || m_starting)
        return;
    m_starting = true;
    m_start->setEnabled(false);
    checkAway(settingsFromForm());
}

// Reading and hashing the image, or asking a name server for the ledger's host, would hold up
// the window: the check runs on a pool thread and comes back with the image read.
void StationView::checkAway(const StationSettings& settings) {
    QThreadPool::globalInstance()->start([view = QPointer<StationView>(this), settings,
                                          resolved = settings.resolvedIn(settingsFolder()),
                                          spool = m_settings.besideFile(Spool::defaultPath())] {
        const StartCheck check = checkStart(resolved, spool);
        QMetaObject::invokeMethod(qApp, [view, settings, check] {
            if (view)
                view->onChecked(settings, check);
        });
    });
}

void StationView::onChecked(const StationSettings& settings, const StartCheck& check) {
    if (!check.problems.isEmpty())
        return refuseStart(check.problems.join(u'\n'));
    listPorts();
    if (m_consoleRelease &&
        m_consoleRelease(portsTicked(true), [this, settings, check] { startRun(settings, check); }))
        return showStatus(tr("正在关闭主窗口的控制台……"), false);
    startRun(settings, check);
}

void StationView::refuseStart(const QString& why) {
    m_starting = false;
    m_start->setEnabled(true);
    showStatus(tr("无法开始：%1").arg(why), true);
}

void StationView::startRun(const StationSettings& settings, const StartCheck& check) {
    try {
        StationRun::Plan plan = planFor(settings.resolvedIn(settingsFolder()));
        plan.flash.imageContent = check.imageContent;
        plan.image = check.image;
        m_waits = {plan.flash.syncTimeout, plan.flash.bootTimeout};
        m_run = std::make_unique<StationRun>(plan);
    } catch (const RecordNoteFailure& refused) {
        return refuseStart(noteWords(refused.note()));
    } catch (const PortWatcher::GlobRefusal& refused) {
        // The ports changed since Start checked them.
        return refuseStart(globWords(refused.problem(), refused.glob()));
    } catch (const Failure& failure) {
        return refuseStart(failure.text());
    }
    m_starting = false;
    for (auto& [port, tile] : m_tiles)
        delete tile;
    m_tiles.clear();
    m_runCharts->clear();
    for (const QString& port : portsTicked(true))
        tileFor(port);
    Station& station = m_run->station();
    connect(&station, &Station::boardStarted, this, &StationView::onBoardStarted);
    connect(&station, &Station::boardFinished, this, &StationView::onBoardFinished);
    connect(&station, &Station::portVanished, this, &StationView::onPortVanished);
    connect(&station, &Station::portBusy, this,
            [this](const QString& port, const QString& error) { tileFor(port).busy(error); });
    connect(m_run.get(), &StationRun::note, this, [this](const RecordNote& note) {
        showStatus(noteWords(note), note.kind != RecordNote::Kind::SpoolSent);
    });
    connect(m_run.get(), &StationRun::spoolHolds, this, &StationView::showSpool);
    showRunning(true);
    showStatus(tr("正在等待 %1 上的板子。").arg(settings.ports), false);
    if (!settings.locked) {
        m_loaded = settings;
        if (const QString error = saveSettings(settings); !error.isEmpty())
            showStatus(error, true);
    }
}

void StationView::stop() {
    if (!m_run)
        return;
    const QString problems = m_run->stop();
    showCounters();
    m_run.reset();
    showRunning(false);
    showStatus(tr("已停止。") + problems, !problems.isEmpty());
}

// While the boards run the form is read-only and folded away; locked settings stay read-only.
void StationView::showRunning(bool running) {
    setFormEditable(!running && !m_loaded.locked);
    m_portList->setEnabled(!m_loaded.locked);
    m_showSettings->setChecked(!running);
    m_start->setEnabled(!running);
    m_stop->setEnabled(running);
    if (running) {
        m_ticker.start();
        showCounters();
    } else {
        m_ticker.stop();
    }
}

QString StationView::saveSettings(const StationSettings& settings) {
    m_settings.setStation(settings);
    if (m_settings.write())
        return {};
    return tr("无法保存设置到 %1：%2")
        .arg(QDir::toNativeSeparators(m_settings.path()), m_settings.writeError());
}

StationTile* StationView::tile(const QString& port) const {
    const auto found = m_tiles.find(port);
    return found == m_tiles.end() ? nullptr : found->second;
}

void StationView::onBoardStarted(BoardRun& board) {
    StationTile& tile = tileFor(board.port());
    tile.boardArrived(m_waits.bootloader);
    connect(&board, &BoardRun::progress, &tile, &StationTile::showProgress);
    connect(&board, &BoardRun::phaseChanged, &tile, [this, &tile](BoardRun::Phase phase) {
        if (phase == BoardRun::Phase::Booting)
            tile.waitingForBoot(m_waits.bootText);
    });
}

void StationView::onBoardFinished(const BoardReport& report) {
    tileFor(report.port).finished(report, failureCause(report, m_waits));
    m_runCharts->add(m_run->station().seconds(), m_run->station().tally());
    showCounters();
}

void StationView::onPortVanished(const QString& port) {
    if (StationTile* vanished = tile(port))
        vanished->waiting();
}

StationTile& StationView::tileFor(const QString& port) {
    if (StationTile* known = tile(port))
        return *known;
    auto* added = new StationTile(port, m_tileArea);
    m_tiles.emplace(port, added);
    showAdapterLater(*added);
    connect(added, &StationTile::detailsWanted, this, &StationView::showDetails);
    // Laid out anew once for all the tiles that come in this turn of the event loop.
    m_columns = 0;
    if (!m_layoutPending) {
        m_layoutPending = true;
        QTimer::singleShot(0, this, [this] {
            m_layoutPending = false;
            layOutTiles();
        });
    }
    return *added;
}

// An adapter's name may take a scan of the system's serial ports, tens of milliseconds that
// would hold up the window at Start: it is looked up on a pool thread and shown when known.
void StationView::showAdapterLater(StationTile& tile) {
    QThreadPool::globalInstance()->start(
        [shown = QPointer<StationTile>(&tile), port = tile.port()] {
            const QString adapter = SerialAdapters::of(port).description;
            if (adapter.isEmpty())
                return;
            QMetaObject::invokeMethod(qApp, [shown, adapter] {
                if (shown)
                    shown->showAdapter(adapter);
            });
        });
}

// As many columns as the narrowest tile allows; the tiles share the rest of the room.
void StationView::layOutTiles() {
    if (m_tiles.empty())
        return;
    const QMargins margins = m_tileGrid->contentsMargins();
    const int room = m_tileArea->contentsRect().width() - margins.left() - margins.right();
    const int tileWidth = m_tiles.begin()->second->minimumWidth() + m_tileGrid->horizontalSpacing();
    const int columns = std::clamp(room / tileWidth, 1, int(m_tiles.size()));
    if (columns == m_columns)
        return;
    m_columns = columns;
    int index = 0;
    for (const auto& [port, tile] : m_tiles) {
        m_tileGrid->removeWidget(tile);
        m_tileGrid->addWidget(tile, index / columns, index % columns);
        ++index;
    }
    for (int column = 0; column < m_tileGrid->columnCount(); ++column)
        m_tileGrid->setColumnStretch(column, column < columns ? 1 : 0);
}

void StationView::showDetails(const StationTile* tile) {
    QStringList lines{QStringLiteral("%1 · %2").arg(tile->port(), tile->stateText())};
    if (!tile->cause().isEmpty())
        lines.append(tile->cause());
    if (!tile->error().isEmpty())
        lines.append(tile->error().trimmed());
    m_details->setPlainText(lines.join(u'\n'));
    m_detailsPane->show();
}

void StationView::tick() {
    for (const auto& [port, tile] : m_tiles)
        tile->tick();
    showCounters();
}

void StationView::showCounters() {
    if (!m_run) {
        if (m_counters->text().isEmpty())
            m_counters->setText(tr("已烧录 0 · 失败 0"));
        return;
    }
    const StationTally& tally = m_run->station().tally();
    const double seconds = m_run->station().seconds();
    const auto yield = tally.firstPassYield();
    const auto perHour = tally.boardsPerHour(seconds);
    const QString rate =
        perHour ? tr("每小时 %1 块").arg(*perHour, 0, 'f', 0) : tr("每小时块数：—");
    m_counters->setText(
        tr("已烧录 %1 · 失败 %2 · 一次通过率 %3 · %4 · 用时 %5")
            .arg(tally.flashed())
            .arg(tally.failed())
            .arg(yield ? QStringLiteral("%1 %").arg(*yield * 100, 0, 'f', 1) : QStringLiteral("-"))
            .arg(rate, clockText(seconds)));
}

// The station sends what the spool holds by itself once the ledger is back: the operator only
// needs to know that it will.
void StationView::showSpool(qsizetype held, const QString& spoolPath) {
    if (held == 0)
        return showStatus(tr("暂存的记录已全部送入记录库。"), false);
    showStatus(tr("记录库暂时无法连接：%n 条记录暂存在 %1，记录库恢复后会自动送出。", "", int(held))
                   .arg(QDir::toNativeSeparators(spoolPath)),
               true);
}

void StationView::showStatus(const QString& text, bool problem) {
    m_status->setText(text);
    m_status->setStyleSheet(problem ? QStringLiteral("color: #b00000") : QString());
}

void StationView::openRecords() {
    if (!m_records)
        m_records = std::make_unique<RecordsView>(settingsFromForm().resolvedIn(settingsFolder()));
    m_records->show();
    m_records->raise();
}

void StationView::closeEvent(QCloseEvent* event) {
    stop();
    const StationSettings settings = settingsFromForm();
    if (!settings.locked) {
        if (const QString error = saveSettings(settings); !error.isEmpty())
            QMessageBox::warning(this, windowTitle(), error);
    }
    event->accept();
}

bool StationView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_tileArea && event->type() == QEvent::Resize)
        layOutTiles();
    return QWidget::eventFilter(watched, event);
}
