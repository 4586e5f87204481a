/*
 * Opens a run's records before it starts the station that fills them, and on the way out stops the
 * station before it closes the records. What the records report from another thread is handed to
 * this object's thread and leaves as signals. stop() does its work once, so the destructor can
 * call it whether or not the owner already has.
 */
#include "station/StationRun.h"

#include "ledger/LedgerUrl.h"

#include <QCoreApplication>
#include <QMetaObject>

StationRun::StationRun(const Plan& plan, QObject* parent)
    : QObject(parent) {
    // The ledger keeper's notes come from its own thread.
    m_records = std::make_unique<RunRecords>(plan.image, [this](const RecordNote& told) {
        QMetaObject::invokeMethod(this, [this, told] { emit note(told); });
    });
    if (!plan.reportPath.isEmpty()) {
        if (const auto refused = m_records->openReport(plan.reportPath))
            throw RecordNoteFailure(*refused);
    }
    if (!plan.ledger.isEmpty())
        m_records->keepInLedger(LedgerUrl::parse(plan.ledger), plan.spoolPath,
                                [this, spool = plan.spoolPath](qsizetype held) {
                                    QMetaObject::invokeMethod(this, [this, held, spool] {
                                        emit spoolHolds(held, spool);
                                    });
                                });
    m_station = std::make_unique<Station>(plan.flash, *m_records);
    // The ports to skip and the clock are set before start(), so that they hold from the first
    // board.
    m_station->leaveAlone(plan.leftAlone);
    if (plan.clock)
        m_station->setClock(plan.clock);
    m_station->start(plan.glob);
}

StationRun::~StationRun() {
    stop();
}

QString StationRun::stop() {
    if (m_stopped)
        return {};
    // Set before the work, so that a second call, such as the destructor's after the view's,
    // returns empty and finishes nothing twice.
    m_stopped = true;
    m_station->stop();
    // The window waits no longer than this for a ledger slow to answer; the rest is spooled.
    const RunRecords::Left left = m_records->finish(std::chrono::seconds(1));
    QString problems;
    if (left.lostReportLines)
        problems += tr("报告文件缺少部分记录（见上文）。");
    if (left.lostRows > 0)
        problems +=
            tr("%n 条记录既未写入记录库，也未写入暂存文件 %1（见上文）。", "", int(left.lostRows))
                .arg(left.spoolPath);
    if (left.onlyInSpool > 0)
        problems += tr("%n 条记录只在暂存文件 %1 中，未写入记录库；"
                       "“tarnwell-cli ledger sync” 可将其送出。",
                       "", int(left.onlyInSpool))
                        .arg(left.spoolPath);
    return problems;
}
