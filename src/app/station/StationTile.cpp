#include "station/StationTile.h"

#include "records/BoardReport.h"
#include "values/PortName.h"
#include "values/PrintableName.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>

namespace {
// Light enough to read black text on, far enough apart to tell at a glance across a bench.
QColor colourOf(StationTile::State state) {
    switch (state) {
    case StationTile::State::Waiting:
    case StationTile::State::Interrupted:
        return QColor(0xe0, 0xe0, 0xe0);
    case StationTile::State::Flashing:
        return QColor(0xbb, 0xd6, 0xf5);
    case StationTile::State::Passed:
    case StationTile::State::Skipped:
        return QColor(0xb5, 0xe6, 0xb0);
    case StationTile::State::Failed:
        return QColor(0xf4, 0xa6, 0xa6);
    case StationTile::State::NotBooted:
        return QColor(0xf7, 0xcf, 0x8b);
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

StationTile::StationTile(const QString& port, const QString& adapter, QWidget* parent)
    : QFrame(parent)
    , m_stateLabel(boldLabel(QString(), this))
    , m_progress(new QProgressBar(this))
    , m_mac(new QLabel(this))
    , m_seconds(new QLabel(this))
    , m_error(new QLabel(this)) {
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 6, 8, 6);
    grid->setVerticalSpacing(4);
    // The folder is the glob's, the same for every tile: the name tells the ports apart.
    auto* portLabel = boldLabel(
        printableName(PortName::looksLikeUrl(port) ? port : QFileInfo(port).fileName()), this);
    portLabel->setToolTip(printableName(port));
    grid->addWidget(portLabel, 0, 0);
    grid->addWidget(m_stateLabel, 0, 1, Qt::AlignRight);
    int row = 1;
    if (!adapter.isEmpty())
        grid->addWidget(new QLabel(adapter, this), row++, 0, 1, 2);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    grid->addWidget(m_progress, row++, 0, 1, 2);
    m_mac->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(m_mac, row, 0);
    grid->addWidget(m_seconds, row++, 1, Qt::AlignRight);
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(m_error, row, 0, 1, 2);
    // One size for all, so that the tiles stand in even rows and columns.
    setFixedWidth(fontMetrics().averageCharWidth() * 32);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_error->setMinimumHeight(2 * fontMetrics().lineSpacing());
    setState(State::Waiting);
}

QString StationTile::stateText() const {
    switch (m_state) {
    case State::Waiting:
        return tr("等待");
    case State::Flashing:
        return tr("烧录中");
    case State::Passed:
        return tr("通过");
    case State::Failed:
        return tr("失败");
    case State::NotBooted:
        return tr("未启动");
    case State::Skipped:
        return tr("已跳过");
    case State::Interrupted:
        return tr("已中断");
    }
    return {};
}

QString StationTile::mac() const {
    return m_mac->text();
}

QString StationTile::error() const {
    return m_fullError;
}

int StationTile::percent() const {
    return m_progress->value();
}

void StationTile::flashing() {
    m_clock.start();
    m_progress->setValue(0);
    m_mac->clear();
    showError(QString());
    showSeconds(0);
    setState(State::Flashing);
}

void StationTile::showProgress(qint64 done, qint64 total) {
    const int percent = total > 0 ? int(done * 100 / total) : 0;
    // Redrawn once per percent, not once per block: sixteen boards cost the window nothing.
    if (percent != m_progress->value())
        m_progress->setValue(percent);
}

void StationTile::tick() {
    if (m_state == State::Flashing)
        showSeconds(double(m_clock.elapsed()) / 1000);
}

void StationTile::finished(const BoardReport& report) {
    m_mac->setText(report.mac());
    showSeconds(report.seconds());
    const bool failed = report.outcome == BoardReport::Outcome::Failed ||
                        report.outcome == BoardReport::Outcome::NotBooted;
    showError(failed ? report.error : QString());
    if (report.outcome == BoardReport::Outcome::Success)
        m_progress->setValue(100);
    setState(stateOf(report));
}

void StationTile::waiting() {
    m_progress->setValue(0);
    m_mac->clear();
    m_seconds->clear();
    showError(QString());
    setState(State::Waiting);
}

// Two lines of it at most, so that a long console tail keeps the tiles even; all of it in the
// tool tip.
void StationTile::showError(const QString& error) {
    m_fullError = error;
    m_error->setToolTip(error);
    const int twoLines =
        2 * std::max(m_error->width(), width() / 2) - 10 * fontMetrics().averageCharWidth();
    m_error->setText(
        fontMetrics().elidedText(QString(error).replace('\n', ' '), Qt::ElideRight, twoLines));
}

void StationTile::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    showError(m_fullError);
}

void StationTile::setState(State state) {
    m_state = state;
    m_stateLabel->setText(stateText());
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colourOf(state));
    colours.setColor(QPalette::WindowText, Qt::black);
    setPalette(colours);
}

void StationTile::showSeconds(double seconds) {
    m_seconds->setText(tr("%1 秒").arg(seconds, 0, 'f', 1));
}
