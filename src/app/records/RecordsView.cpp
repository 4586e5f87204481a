/*
 * Shows the figures of a production ledger as a summary line, a table and three charts, all filled
 * from one background read. showRecords() turns the form into a query, checks it and starts the
 * loader, which later answers through showBreakdown() or showFailure(). Times are local in the
 * form and UTC in the query. The ledger field shows the URL without its password, while m_station
 * keeps the full one, which queryFromForm() puts back.
 */
#include "records/RecordsView.h"

#include "charts/BarChart.h"
#include "charts/ParetoChart.h"
#include "window/Translation.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
using Grouping = RecordsQuery::Grouping;

// Takes a share from 0 to 1, so 0.985 becomes "98.5 %", with the decimal sign of the user's
// locale. No value gives a dash, which keeps "nothing to measure" apart from a true zero.
QString percentText(std::optional<double> share) {
    return share ? QLocale().toString(*share * 100, 'f', 1) + QStringLiteral(" %")
                 : QStringLiteral("—");
}

QString rateText(std::optional<double> perHour) {
    return perHour ? QLocale().toString(*perHour, 'f', 1) : QStringLiteral("—");
}

QTableWidgetItem* numberItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

QString groupName(const StatsGroup& group) {
    // value(0) gives an empty string when the list has no keys, so such a group gets the
    // placeholder name as well.
    const QString key = group.keys.value(0);
    return key.isEmpty() ? RecordsView::unnamedGroup() : key;
}

QDateTimeEdit* dateTimeEdit(const QDateTime& shown, QWidget* parent) {
    auto* edit = new QDateTimeEdit(shown, parent);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    return edit;
}
} // namespace

RecordsView::RecordsView(const StationSettings& station, QWidget* parent)
    : QWidget(parent)
    , m_station(station) {
    setWindowTitle(tr("Tarnwell 生产记录"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildForm());
    m_status = new QLabel(this);
    m_status->setWordWrap(true);
    layout->addWidget(m_status);
    m_summary = new QLabel(this);
    QFont bold = m_summary->font();
    bold.setBold(true);
    m_summary->setFont(bold);
    m_summary->setWordWrap(true);
    layout->addWidget(m_summary);
    auto* split = new QSplitter(Qt::Vertical, this);
    // The seven columns are filled by index in showTable(); a change to their order or number has
    // to be made in both places and in the labels.
    m_table = new QTableWidget(0, 7, split);
    m_table->setHorizontalHeaderLabels({tr("分组"), tr("板数"), tr("尝试"), tr("通过"), tr("失败"),
                                        tr("一次通过率"), tr("每小时块数")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    // The figures as wide as they need; the group names take the rest.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Has to follow the call for the whole header, which would otherwise set the first column back
    // to fitting its contents.
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    split->addWidget(m_table);
    split->addWidget(buildCharts());
    // A handful of groups needs a few lines; the charts take the rest.
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    layout->addWidget(split, 1);

    // The field exists only since buildForm() ran above, and its text decides below whether a
    // first read starts.
    m_ledger->setText(m_station.ledgerWithoutPassword());
    connect(&m_loader, &RecordsLoader::loaded, this, &RecordsView::showBreakdown);
    connect(&m_loader, &RecordsLoader::failed, this, &RecordsView::showFailure);
    showLoading(false);
    // No taller than a small screen at a large scale; the splitter shares what is left.
    resize(QSize(1000, 680).boundedTo(screen()->availableGeometry().size()));
    // Opened on a ledger, it shows the last week at once: what a supervisor opens it for.
    if (!m_ledger->text().isEmpty())
        QTimer::singleShot(0, this, &RecordsView::showRecords);
}

RecordsView::~RecordsView() {
    m_loader.cancel();
}

QWidget* RecordsView::buildForm() {
    auto* form = new QWidget(this);
    auto* grid = new QFormLayout(form);
    grid->setContentsMargins(0, 0, 0, 0);
    m_ledger = new QLineEdit(form);
    m_ledger->setPlaceholderText(tr("sqlite:文件 或 postgresql://主机/库"));
    grid->addRow(tr("记录库："), m_ledger);

    // A week back by default: a shift's supervisor looks at the last days, not the last years.
    const QDateTime today(QDate::currentDate(), QTime(0, 0));
    m_sinceSet = new QCheckBox(tr("从"), form);
    m_sinceSet->setChecked(true);
    // Both ends are local midnights. Opened on the 10th, the form starts at 00:00 on the 3rd and
    // offers 00:00 on the 11th as the end; the end itself is excluded, so that covers the whole of
    // the 10th.
    m_since = dateTimeEdit(today.addDays(-7), form);
    m_untilSet = new QCheckBox(tr("到"), form);
    m_until = dateTimeEdit(today.addDays(1), form);
    // The box starts unchecked and toggled fires only on a change, so the matching disabled state
    // has to be set by hand.
    m_until->setEnabled(false);
    connect(m_sinceSet, &QCheckBox::toggled, m_since, &QWidget::setEnabled);
    connect(m_untilSet, &QCheckBox::toggled, m_until, &QWidget::setEnabled);
    auto* range = new QHBoxLayout;
    range->addWidget(m_sinceSet);
    range->addWidget(m_since);
    range->addWidget(m_untilSet);
    range->addWidget(m_until);
    range->addStretch(1);
    grid->addRow(tr("时间范围："), range);

    m_grouping = new QComboBox(form);
    const QList<std::pair<QString, Grouping>> groupings{
        {tr("工位"), Grouping::Station}, {tr("端口"), Grouping::Port},
        {tr("批次"), Grouping::Lot},     {tr("操作员"), Grouping::Operator},
        {tr("固件"), Grouping::Image},   {tr("日"), Grouping::Day},
        {tr("小时"), Grouping::Hour}};
    // The enum value travels as the item's data. Reading and selecting go by that data and not by
    // position, so the entries can be reordered freely.
    for (const auto& [text, grouping] : groupings)
        m_grouping->addItem(text, int(grouping));
    m_show = new QPushButton(tr("显示"), form);
    m_show->setDefault(true);
    m_cancel = new QPushButton(tr("取消"), form);
    connect(m_show, &QPushButton::clicked, this, &RecordsView::showRecords);
    connect(m_cancel, &QPushButton::clicked, this, &RecordsView::cancel);
    auto* grouping = new QHBoxLayout;
    grouping->addWidget(m_grouping);
    grouping->addWidget(m_show);
    grouping->addWidget(m_cancel);
    grouping->addStretch(1);
    grid->addRow(tr("分组："), grouping);
    return form;
}

QWidget* RecordsView::buildCharts() {
    auto* charts = new QWidget(this);
    auto* row = new QHBoxLayout(charts);
    row->setContentsMargins(0, 0, 0, 0);
    m_overTime = new BarChart(charts);
    m_yield = new BarChart(charts);
    m_yield->setTitle(tr("一次通过率（按分组）"));
    // The bars here are shares, so 1 stands for a yield of 100 %. The text function below turns
    // 0.957 into "96%".
    m_yield->setFixedTop(1);
    m_yield->setValueText(
        [](double share) { return QLocale().toString(share * 100, 'f', 0) + QStringLiteral("%"); });
    m_causes = new ParetoChart(charts);
    m_causes->setTitle(tr("失败原因"));
    row->addWidget(m_overTime);
    row->addWidget(m_yield);
    row->addWidget(m_causes);
    return charts;
}

QString RecordsView::unnamedGroup() {
    return tr("（无）");
}

// Goes through the form, so a query from code passes the same checks as one typed in and the form
// shows what was asked.
void RecordsView::load(const RecordsQuery& query) {
    showQuery(query);
    showRecords();
}

void RecordsView::showQuery(const RecordsQuery& query) {
    // The full URL is stored first, because the shown text is derived from it and queryFromForm()
    // later compares the field with that same derived text.
    m_station.ledger = query.ledger;
    m_ledger->setText(m_station.ledgerWithoutPassword());
    // An invalid end means an open side: its box is cleared, and the date beside it keeps its
    // former value without counting.
    m_sinceSet->setChecked(query.since.isValid());
    if (query.since.isValid())
        m_since->setDateTime(query.since.toLocalTime());
    m_untilSet->setChecked(query.until.isValid());
    if (query.until.isValid())
        m_until->setDateTime(query.until.toLocalTime());
    m_grouping->setCurrentIndex(m_grouping->findData(int(query.by)));
}

RecordsQuery RecordsView::queryFromForm() const {
    RecordsQuery query;
    query.ledger = m_ledger->text().trimmed();
    // An untouched field holds the URL without its password, which is exchanged here for the full
    // one. Once the text is edited it is used exactly as typed, so a password needed then has to
    // be typed too.
    if (query.ledger == m_station.ledgerWithoutPassword())
        query.ledger = m_station.ledger;
    // With the box unchecked the time stays invalid, which the query reads as no limit on that
    // side.
    if (m_sinceSet->isChecked())
        query.since = m_since->dateTime().toUTC();
    if (m_untilSet->isChecked())
        query.until = m_until->dateTime().toUTC();
    query.by = Grouping(m_grouping->currentData().toInt());
    return query;
}

void RecordsView::showRecords() {
    const RecordsQuery query = queryFromForm();
    if (query.ledger.isEmpty())
        return showFailure(tr("请填写记录库。"));
    // The end is excluded from the range, so equal ends would hold nothing: 08:00 to 08:00 is
    // refused just like 09:00 to 08:00. With one side open there is nothing to compare.
    if (query.since.isValid() && query.until.isValid() && query.until <= query.since)
        return showFailure(tr("时间范围的结束早于开始。"));
    // The answer arrives through the event loop and never inside this call, so the loading state
    // set next cannot overwrite the one set by the answer.
    m_loader.load(query);
    showLoading(true);
    m_status->setText(tr("正在读取记录库…"));
    m_status->setStyleSheet(QString());
}

void RecordsView::cancel() {
    if (!m_loader.isLoading())
        return;
    // The read itself may go on in its thread; only its answer is dropped. The table and charts
    // keep the figures they had.
    m_loader.cancel();
    showLoading(false);
    m_status->setText(tr("已取消。"));
}

void RecordsView::showLoading(bool loading) {
    // The two buttons are always opposites, so a second read cannot be started by button while one
    // is awaited.
    m_show->setEnabled(!loading);
    m_cancel->setEnabled(loading);
}

// Nothing of an earlier read stays on show, as if it were the answer.
void RecordsView::showFailure(const QString& message) {
    showLoading(false);
    // An empty breakdown leaves the table with no rows and each chart with no bars.
    showTable({});
    showCharts({});
    m_summary->clear();
    m_status->setText(message);
    m_status->setStyleSheet(QStringLiteral("color: #b00000"));
}

void RecordsView::showBreakdown(const RecordsBreakdown& breakdown) {
    showLoading(false);
    const StatsGroup& total = breakdown.total;
    // Skipped entries are counted apart from the attempts and are added here: 40 attempts and 2
    // skipped show as 42. The table's attempts column leaves them out.
    m_status->setText(tr("尝试次数：%1").arg(total.attempts + total.skipped));
    m_status->setStyleSheet(QString());
    // The two-text arg() fills %4 and %5 in one pass. The part about boards that never answered is
    // appended only when there are some.
    m_summary->setText(
        tr("板数 %1 · 通过 %2 · 失败 %3 · 一次通过率 %4 · 每小时 %5 块")
            .arg(total.boards)
            .arg(total.passed)
            .arg(total.failed)
            .arg(percentText(total.firstPassYield()), rateText(total.boardsPerHour())) +
        (total.neverAnswered > 0 ? tr(" · %n 块板子无应答", "", total.neverAnswered) : QString()));
    showTable(breakdown);
    showCharts(breakdown);
}

void RecordsView::showTable(const RecordsBreakdown& breakdown) {
    // Shrinking the table deletes the surplus rows with their items. In the rows that stay,
    // setItem() replaces and deletes the old item, and the table owns the new one.
    m_table->setRowCount(int(breakdown.groups.size()));
    for (int row = 0; row < breakdown.groups.size(); ++row) {
        const StatsGroup& group = breakdown.groups[row];
        m_table->setItem(row, 0, new QTableWidgetItem(groupName(group)));
        m_table->setItem(row, 1, numberItem(QString::number(group.boards)));
        m_table->setItem(row, 2, numberItem(QString::number(group.attempts)));
        m_table->setItem(row, 3, numberItem(QString::number(group.passed)));
        m_table->setItem(row, 4, numberItem(QString::number(group.failed)));
        m_table->setItem(row, 5, numberItem(percentText(group.firstPassYield())));
        m_table->setItem(row, 6, numberItem(rateText(group.boardsPerHour())));
    }
}

void RecordsView::showCharts(const RecordsBreakdown& breakdown) {
    // Short enough to stand under a thin bar; the bars run in order, so the date is plain.
    const QString periodFormat =
        breakdown.periodsAreDays ? QStringLiteral("MM-dd") : QStringLiteral("HH:mm");
    // Hours without a passed board are in the list as zeros, so the bars are evenly spaced in
    // time. Five full days would be 120 hourly periods, more than the reader's limit of 96, and
    // come as 5 daily ones.
    QList<ChartBar> overTime;
    for (const RecordsPeriod& period : breakdown.periods)
        overTime.append({period.start.toString(periodFormat), double(period.passed)});
    m_overTime->setTitle(breakdown.periodsAreDays ? tr("每天通过的板") : tr("每个钟点通过的板"));
    m_overTime->setBars(overTime);

    QList<ChartBar> yields;
    for (const StatsGroup& group : breakdown.groups) {
        // A group without a yield gets no bar, since a bar of zero would read as every board
        // failing. The chart can therefore have fewer bars than the table has rows. fileName()
        // cuts a path down to its last part, so "/images/a.fls" is labelled "a.fls".
        if (const auto yield = group.firstPassYield())
            yields.append({QFileInfo(groupName(group)).fileName(), *yield});
    }
    m_yield->setBars(yields);

    QList<ChartBar> causes;
    // The causes come from the total of the whole range, so the choice of grouping does not change
    // this chart. The keys are failure codes, put into words in the current language only here.
    for (auto cause = breakdown.total.failuresByCause.cbegin();
         cause != breakdown.total.failuresByCause.cend(); ++cause)
        causes.append(
            {FailureWords::ofCode(cause.key(), Translation::current()), double(cause.value())});
    m_causes->setCounts(causes);
}

void RecordsView::closeEvent(QCloseEvent* event) {
    m_loader.cancel();
    event->accept();
}
