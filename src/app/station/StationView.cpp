/*
 * Lays out the settings form, buttons, counters, charts and tiles, and drives one run at a time
 * through them. Start takes the fields' settings through a check on a pool thread, then a possible
 * wait for the console to give up its ports, and only then creates the run. From there the
 * station's signals update the tiles and counters, while a one-second ticker refreshes the times.
 * m_starting covers the time before the run exists and m_run the time after, and a refusal at any
 * step ends in refuseStart(). Stopping, closing and destroying the view all go through stop().
 */
#include "station/StationView.h"

#include "board/BoardReport.h"
#include "ledger/Spool.h"
#include "production/Station.h"
#include "settings/SettingsFile.h"
#include "station/GlobWords.h"
#include "station/NoteWords.h"
#include "station/RunCharts.h"
#include "station/StartCheck.h"
#include "station/StationForm.h"
#include "station/StationRun.h"
#include "station/StationTile.h"
#include "station/TileBoard.h"
#include "values/Failure.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QThreadPool>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {
// Drops the fraction and pads minutes and seconds but not hours: 3725.9 seconds gives 1:02:05.
QString clockText(double seconds) {
    const int whole = int(seconds);
    return QStringLiteral("%1:%2:%3")
        .arg(whole / 3600)
        .arg(whole / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}
} // namespace

// The order matters: buildButtons() connects to m_formScroll, so the form comes first, and
// orderTabs() and showRunning() need both the form and the buttons.
StationView::StationView(SettingsFile& settings, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings) {
    setWindowTitle(tr("Tarnwell 生产视图"));
    auto* layout = new QVBoxLayout(this);
    // The form scrolls rather than push the window past a small screen's height.
    m_formScroll = new QScrollArea(this);
    m_formScroll->setWidgetResizable(true);
    m_formScroll->setFrameShape(QFrame::NoFrame);
    m_form = new StationForm(settings, m_formScroll);
    m_formScroll->setWidget(m_form);
    // A port unticked while the boards run is left alone from its next board on.
    connect(m_form, &StationForm::tickedChanged, this, [this] {
        // With no run there is nothing to tell: planFor() reads the ticks when the next one
        // starts.
        if (m_run)
            m_run->station().leaveAlone(m_form->portsTicked(false));
    });
    layout->addWidget(m_formScroll);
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
    m_board = new TileBoard(scroll);
    scroll->setWidget(m_board);
    connect(m_board, &TileBoard::detailsWanted, this, &StationView::showDetails);
    layout->addWidget(scroll, 1);
    layout->addWidget(buildDetailsPane());
    orderTabs();

    showRunning(false);
    showCounters();
    if (m_form->isLocked())
        showStatus(tr("设置已锁定（Locked=1），只能开始和停止。"), false);
    // A child by name, so that a test can see whether it runs.
    m_ticker.setParent(this);
    m_ticker.setObjectName(QStringLiteral("clockTicker"));
    m_ticker.setInterval(1s);
    connect(&m_ticker, &QTimer::timeout, this, &StationView::tick);
    resize(960, 640);
}

// The child widgets still exist in this body, so stop() can write to the counters and the status.
// With no run it returns at once.
StationView::~StationView() {
    stop();
}

// Tab walks the form as it reads, then Start, Stop and Settings. The names are the buttons' own,
// for tests and style sheets.
void StationView::orderTabs() {
    const std::pair<QWidget*, const char*> order[]{
        {m_start, "start"}, {m_stop, "stop"}, {m_showSettings, "settings"}};
    QWidget* previous = m_form->lastField();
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
    // At most five lines high: a longer message scrolls here instead of taking room from the
    // tiles.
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
    // This button's checked state alone decides whether the form is seen, so showRunning() folds
    // the form by unchecking it and the operator can still open it during a run.
    connect(m_showSettings, &QPushButton::toggled, m_formScroll, &QWidget::setVisible);
    m_status = new QLabel(row);
    m_status->setWordWrap(true);
    connect(m_start, &QPushButton::clicked, this, &StationView::start);
    connect(m_stop, &QPushButton::clicked, this, &StationView::stop);
    auto* records = new QPushButton(tr("记录"), row);
    // Sends what the fields hold at the click, saved or not, with relative paths resolved in the
    // settings file's folder.
    connect(records, &QPushButton::clicked, this,
            [this] { emit recordsWanted(m_form->settings().resolvedIn(m_form->folder())); });
    layout->addWidget(m_start);
    layout->addWidget(m_stop);
    layout->addWidget(m_showSettings);
    layout->addWidget(records);
    layout->addWidget(m_status, 1);
    return row;
}

// Expects settings whose paths are already resolved. The image's content and its description stay
// unset here; startRun() fills them in from the check.
StationRun::Plan StationView::planFor(const StationSettings& settings) const {
    StationRun::Plan plan;
    // Only the file name of the default backup path is used; its folder is replaced by the
    // settings file's.
    plan.flash = settings.flashSettings(
        m_settings.upload(),
        m_settings.besideFile(QFileInfo(DownloadOptions().gainBackupPath).fileName()));
    plan.glob = settings.ports;
    plan.reportPath = settings.report;
    plan.ledger = settings.ledger;
    plan.spoolPath = m_settings.besideFile(Spool::defaultPath());
    plan.leftAlone = m_form->portsTicked(false);
    plan.clock = m_clock;
    return plan;
}

// False whenever no run is on, whatever is ticked. A port matches by its text or by the file it
// leads to, so a link and the device behind it count as one port.
bool StationView::flashes(const QString& port) const {
    if (!m_run)
        return false;
    const QString device = QFileInfo(port).canonicalFilePath();
    for (const QString& ticked : m_form->portsTicked(true)) {
        if (ticked == port || QFileInfo(ticked).canonicalFilePath() == device)
            return true;
    }
    return false;
}

// Every problem is named at once; the window's console gives up a port the boards need.
void StationView::start() {
    // m_run is still empty during the check and the wait for the console, so m_starting has to
    // block a second start until startRun() or refuseStart() clears it.
    if (m_run || m_starting)
        return;
    m_starting = true;
    m_start->setEnabled(false);
    // The fields are read once and the copy travels through every step, so an edit made during the
    // check changes neither what is started nor what is saved.
    checkAway(m_form->settings());
}

// Reading and hashing the image, or asking a name server for the ledger's host, would hold up
// the window: the check runs on a pool thread and comes back with the image read.
void StationView::checkAway(const StationSettings& settings) {
    // The check gets the resolved paths, but the settings as typed come back with its result,
    // because those are what startRun() writes to the file. The view may be gone by then: the
    // reply is posted to qApp, which does not depend on it, and the pointer is tested on the
    // window's thread.
    QThreadPool::globalInstance()->start([view = QPointer<StationView>(this), settings,
                                          resolved = settings.resolvedIn(m_form->folder())] {
        const StartCheck check = checkStart(resolved);
        QMetaObject::invokeMethod(qApp, [view, settings, check] {
            if (view)
                view->onChecked(settings, check);
        });
    });
}

void StationView::onChecked(const StationSettings& settings, const StartCheck& check) {
    if (!check.problems.isEmpty())
        return refuseStart(check.problems.join(u'\n'));
    // Ports may have come or gone during the check, so the list is renewed before the ticked ones
    // are passed on.
    m_form->listPorts();
    // The hook is optional. When it returns true the start is left to its callback, and m_starting
    // stays set until then; when it returns false nothing has to be waited for and the run starts
    // below.
    if (m_consoleRelease && m_consoleRelease(m_form->portsTicked(true), [this, settings, check] {
            startRun(settings, check);
        }))
        return showStatus(tr("正在关闭主窗口的控制台……"), false);
    startRun(settings, check);
}

// Undoes what start() set. The form needs no unlocking, as it turns read-only only once a run
// exists.
void StationView::refuseStart(const QString& why) {
    m_starting = false;
    m_start->setEnabled(true);
    showStatus(tr("无法开始：%1").arg(why), true);
}

void StationView::startRun(const StationSettings& settings, const StartCheck& check) {
    try {
        StationRun::Plan plan = planFor(settings.resolvedIn(m_form->folder()));
        // The content comes from the check and is not read again, so the boards get the very bytes
        // that were checked even if the file has changed since.
        plan.flash.imageContent = check.imageContent;
        plan.image = check.image;
        // Kept for the tiles' countdowns and the failure texts, from the same plan the station
        // works by, so that the two agree.
        m_waits = {plan.flash.syncTimeout, plan.flash.bootTimeout};
        // If the constructor throws, the assignment never happens: m_run stays empty and each
        // handler can simply refuse the start.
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
    // The last run's tiles and charts stay readable after Stop and are cleared only here, once a
    // new run has begun. Each ticked port then gets its tile before any board arrives.
    m_board->clear();
    m_runCharts->clear();
    for (const QString& port : m_form->portsTicked(true))
        m_board->tileFor(port);
    Station& station = m_run->station();
    // These connections end with the station and the run that m_run owns, so each start makes them
    // anew.
    connect(&station, &Station::boardStarted, this, &StationView::onBoardStarted);
    connect(&station, &Station::boardFinished, this, &StationView::onBoardFinished);
    connect(&station, &Station::portVanished, this, &StationView::onPortVanished);
    connect(&station, &Station::portBusy, this, [this](const QString& port, const QString& error) {
        m_board->tileFor(port).busy(error);
    });
    connect(m_run.get(), &StationRun::note, this, [this](const RecordNote& note) {
        showStatus(noteWords(note), note.kind != RecordNote::Kind::SpoolSent);
    });
    connect(m_run.get(), &StationRun::spoolHolds, this, &StationView::showSpool);
    showRunning(true);
    showStatus(tr("正在等待 %1 上的板子。").arg(settings.ports), false);
    if (!settings.locked) {
        // Saved only after the run has begun. A failed write replaces the waiting text, but the
        // boards keep running.
        if (const QString error = m_form->write(settings); !error.isEmpty())
            showStatus(error, true);
    }
}

void StationView::stop() {
    if (!m_run)
        return;
    // m_run must stay set during this call, since onBoardFinished() reads the station through it
    // if a board ends while stopping.
    const QString problems = m_run->stop();
    // Has to come before the reset: without a run showCounters() leaves the text alone, so these
    // final numbers stay in view.
    showCounters();
    m_run.reset();
    showRunning(false);
    showStatus(tr("已停止。") + problems, !problems.isEmpty());
}

// While the boards run the form is read-only and folded away; locked settings stay read-only.
void StationView::showRunning(bool running) {
    m_form->showRunning(running);
    m_showSettings->setChecked(!running);
    m_start->setEnabled(!running);
    m_stop->setEnabled(running);
    // The ticker runs only during a run, so an idle window is not woken every second.
    if (running) {
        m_ticker.start();
        showCounters();
    } else {
        m_ticker.stop();
    }
}

StationTile* StationView::tile(const QString& port) const {
    return m_board->tile(port);
}

void StationView::onBoardStarted(BoardRun& board) {
    StationTile& tile = m_board->tileFor(board.port());
    tile.boardArrived(m_waits.bootloader);
    // The tile is the receiver in both connections, so they end with the board or the tile,
    // whichever goes first.
    connect(&board, &BoardRun::progress, &tile, &StationTile::showProgress);
    connect(&board, &BoardRun::phaseChanged, &tile, [this, &tile](BoardRun::Phase phase) {
        // Only this phase is passed on: the tile turns to flashing by itself at the first
        // progress.
        if (phase == BoardRun::Phase::Booting)
            tile.waitingForBoot(m_waits.bootText);
    });
}

void StationView::onBoardFinished(const BoardReport& report) {
    m_board->tileFor(report.port).finished(report, failureCause(report, m_waits));
    // Adds one chart point per finished board. m_run is not tested, as the signal comes from the
    // station it owns.
    m_runCharts->add(m_run->station().seconds(), m_run->station().tally());
    showCounters();
}

void StationView::onPortVanished(const QString& port) {
    // Uses tile(), which may find none, and not tileFor(), so that a vanished port does not gain a
    // tile.
    if (StationTile* vanished = tile(port))
        vanished->waiting();
}

// The text is taken at the click and does not follow the tile afterwards. A passed board gives the
// first line alone, as its cause and error are empty.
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
    m_board->tick();
    showCounters();
}

void StationView::showCounters() {
    // The zeros are set only while the label is still empty; after a run its last numbers stay.
    if (!m_run) {
        if (m_counters->text().isEmpty())
            m_counters->setText(tr("已烧录 0 · 失败 0"));
        return;
    }
    const StationTally& tally = m_run->station().tally();
    const double seconds = m_run->station().seconds();
    // Both figures can be absent, and a dash then stands in their place. A yield of 0.975 is shown
    // as 97.5 %.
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
    // Zero means that the spool has emptied, so this replaces the warning below and clears its
    // colour.
    if (held == 0)
        return showStatus(tr("暂存的记录已全部送入记录库。"), false);
    showStatus(tr("记录库暂时无法连接：%n 条记录暂存在 %1，记录库恢复后会自动送出。", "", int(held))
                   .arg(QDir::toNativeSeparators(spoolPath)),
               true);
}

// One label serves every message, so the latest replaces the one before, and the empty style sheet
// takes the red away again.
void StationView::showStatus(const QString& text, bool problem) {
    m_status->setText(text);
    m_status->setStyleSheet(problem ? QStringLiteral("color: #b00000") : QString());
}

void StationView::closeEvent(QCloseEvent* event) {
    // The run ends before the fields are saved. Edits never started are saved too, locked settings
    // are not, and the window closes even when the write fails.
    stop();
    const StationSettings settings = m_form->settings();
    if (!settings.locked) {
        if (const QString error = m_form->write(settings); !error.isEmpty())
            QMessageBox::warning(this, windowTitle(), error);
    }
    event->accept();
}
