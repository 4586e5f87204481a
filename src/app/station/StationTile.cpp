#include "station/StationTile.h"

#include "board/BoardReport.h"
#include "values/PortName.h"
#include "values/PrintableName.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>

namespace {
// Light enough to read black text on, far enough apart to tell at a glance across a bench:
// grey for no board, blues while it works, green, red and orange for the results.
QColor colourOf(StationTile::State state) {
    switch (state) {
    case StationTile::State::WaitingForBoard:
        return QColor(0xe0, 0xe0, 0xe0);
    case StationTile::State::Interrupted:
        return QColor(0xc4, 0xc4, 0xc4);
    case StationTile::State::WaitingForBootloader:
        return QColor(0xd8, 0xd0, 0xf2);
    case StationTile::State::Flashing:
        return QColor(0xbb, 0xd6, 0xf5);
    case StationTile::State::WaitingForBoot:
        return QColor(0xc2, 0xe8, 0xe6);
    case StationTile::State::Passed:
    case StationTile::State::Skipped:
        return QColor(0xb5, 0xe6, 0xb0);
    case StationTile::State::Failed:
        return QColor(0xf4, 0xa6, 0xa6);
    case StationTile::State::NotBooted:
        return QColor(0xf7, 0xcf, 0x8b);
    case StationTile::State::Busy:
        return QColor(0xf2, 0xea, 0x9a);
    }
    return {};
}

StationTile::State stateOf(const BoardReport& report) {
    switch (report.outcome) {
    case BoardReport::Outcome::Success:
        return StationTile::State::Passed;
    case BoardReport::Outcome::Failed:
        return StationTile::State::Failed;
    case BoardReport::Outcome::NotBooted:
        return StationTile::State::NotBooted;
    case BoardReport::Outcome::Skipped:
        return StationTile::State::Skipped;
    case BoardReport::Outcome::Interrupted:
        return StationTile::State::Interrupted;
    }
    return StationTile::State::Failed;
}

QLabel* boldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}
} // namespace

StationTile::StationTile(const QString& port, QWidget* parent)
    : QFrame(parent)
    , m_port(port)
    , m_stateLabel(boldLabel(QString(), this))
    , m_adapter(new QLabel(this))
    , m_progress(new QProgressBar(this))
    , m_mac(new QLabel(this))
    , m_seconds(new QLabel(this))
    , m_causeLabel(new QLabel(this)) {
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setCursor(Qt::PointingHandCursor);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 4, 8, 4);
    grid->setVerticalSpacing(2);
    // The folder is the glob's, the same for every tile: the name tells the ports apart.
    auto* portLabel = boldLabel(
        printableName(PortName::looksLikeUrl(port) ? port : QFileInfo(port).fileName()), this);
    portLabel->setToolTip(printableName(port));
    grid->addWidget(portLabel, 0, 0);
    grid->addWidget(m_seconds, 0, 1, Qt::AlignRight);
    // A row of its own, so that the longest state and its seconds left are never cut.
    m_stateLabel->setWordWrap(true);
    grid->addWidget(m_stateLabel, 1, 0, 1, 2);
    int row = 2;
    m_adapter->hide();
    grid->addWidget(m_adapter, row++, 0, 1, 2);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    grid->addWidget(m_progress, row++, 0, 1, 2);
    grid->addWidget(m_mac, row++, 0, 1, 2);
    m_causeLabel->setWordWrap(true);
    m_causeLabel->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    grid->addWidget(m_causeLabel, row, 0, 1, 2);
    grid->setRowStretch(row, 1);
    // The view gives every tile one size, so that they stand in even rows and columns.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    setMinimumSize(fontMetrics().averageCharWidth() * 20, grid->minimumSize().height());
    showMac(QString());
    setState(State::WaitingForBoard);
}

void StationTile::showAdapter(const QString& adapter) {
    m_adapter->setText(adapter);
    m_adapter->setVisible(!adapter.isEmpty());
    layout()->invalidate();
    setMinimumHeight(layout()->minimumSize().height());
}

bool StationTile::isSettled() const {
    switch (m_state) {
    case State::Passed:
    case State::Failed:
    case State::NotBooted:
    case State::Interrupted:
    case State::Skipped:
        return true;
    default:
        return false;
    }
}

QString StationTile::stateText() const {
    switch (m_state) {
    case State::WaitingForBoard:
        return tr("等待板子");
    case State::WaitingForBootloader:
        return tr("等待引导程序");
    case State::Flashing:
        return tr("烧录中");
    case State::WaitingForBoot:
        return tr("等待启动");
    case State::Passed:
        return tr("通过");
    case State::Failed:
        return tr("失败");
    case State::NotBooted:
        return tr("未启动");
    case State::Interrupted:
        return tr("已中断");
    case State::Skipped:
        return tr("已跳过");
    case State::Busy:
        return tr("端口忙");
    }
    return {};
}

QString StationTile::mac() const {
    return m_mac->text();
}

int StationTile::percent() const {
    return m_progress->value();
}

void StationTile::boardArrived(std::chrono::seconds syncLimit) {
    m_clock.start();
    m_waitEnds.setRemainingTime(syncLimit);
    m_progress->setValue(0);
    showMac(QString());
    showCause(QString(), QString());
    showSeconds(0);
    setState(State::WaitingForBootloader);
}

void StationTile::showProgress(qint64 done, qint64 total) {
    if (m_state == State::WaitingForBootloader)
        setState(State::Flashing);
    const int percent = total > 0 ? int(done * 100 / total) : 0;
    // Redrawn once per percent, not once per block: sixteen boards cost the window nothing.
    if (percent != m_progress->value())
        m_progress->setValue(percent);
}

void StationTile::waitingForBoot(std::chrono::seconds bootLimit) {
    m_waitEnds.setRemainingTime(bootLimit);
    m_progress->setValue(100);
    setState(State::WaitingForBoot);
}

void StationTile::tick() {
    if (isSettled() || m_state == State::WaitingForBoard)
        return;
    showSeconds(double(m_clock.elapsed()) / 1000);
    showStateWord();
}

void StationTile::finished(const BoardReport& report, const QString& cause) {
    showMac(report.mac());
    showSeconds(report.seconds());
    const bool failed = report.outcome == BoardReport::Outcome::Failed ||
                        report.outcome == BoardReport::Outcome::NotBooted;
    showCause(failed ? cause : QString(), failed ? report.error : QString());
    if (report.outcome == BoardReport::Outcome::Success)
        m_progress->setValue(100);
    setState(stateOf(report));
}

void StationTile::waiting() {
    m_progress->setValue(0);
    showMac(QString());
    m_seconds->clear();
    showCause(QString(), QString());
    setState(State::WaitingForBoard);
}

void StationTile::busy(const QString& error) {
    showCause(tr("端口被另一个程序占用，空闲后自动重试"), error);
    setState(State::Busy);
}

// The cause in full words, never cut: the whole message is in the tool tip and, with a click,
// in the view's details pane (tool tips need a window manager).
void StationTile::showCause(const QString& cause, const QString& error) {
    m_cause = cause;
    m_fullError = error;
    m_causeLabel->setText(cause);
    m_causeLabel->setToolTip(error);
    setToolTip(error);
}

void StationTile::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        emit detailsWanted(this);
    QFrame::mouseReleaseEvent(event);
}

void StationTile::setState(State state) {
    m_state = state;
    showStateWord();
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colourOf(state));
    colours.setColor(QPalette::WindowText, Qt::black);
    setPalette(colours);
    emit stateChanged(state);
}

// A wait shows the seconds it has left, so that an operator knows when to look again.
void StationTile::showStateWord() {
    const bool waits = m_state == State::WaitingForBootloader || m_state == State::WaitingForBoot;
    const qint64 left = (m_waitEnds.remainingTime() + 999) / 1000;
    m_stateLabel->setText(waits ? tr("%1 · 剩 %2 秒").arg(stateText()).arg(left) : stateText());
}

// No room is kept for a MAC not read: the cause has it.
void StationTile::showMac(const QString& mac) {
    m_mac->setText(mac);
    m_mac->setVisible(!mac.isEmpty());
}

void StationTile::showSeconds(double seconds) {
    m_seconds->setText(tr("%1 秒").arg(seconds, 0, 'f', 1));
}
