#include "station/StationRun.h"

#include "Failure.h"
#include "line/RecordKeeper.h"
#include "records/LedgerUrl.h"
#include "values/FirmwareImage.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>

StationRun::StationRun(const Plan& plan, QObject* parent)
    : QObject(parent) {
    const ImageInfo image =
        ImageInfo::describe(plan.flash.image, FirmwareImage::load(plan.flash.image));
    if (!plan.reportPath.isEmpty()) {
        if (const QString error = m_report.open(plan.reportPath); !error.isEmpty())
            throw Failure(error);
    }
    if (!plan.ledger.isEmpty()) {
        // The keeper's notes come from its own thread.
        m_keeper = std::make_unique<RecordKeeper>(
            LedgerUrl::parse(plan.ledger), plan.spoolPath, [this](const QString& text) {
                QMetaObject::invokeMethod(this, [this, text] { emit note(text); });
            });
    }
    m_station = std::make_unique<Station>(plan.flash, image, m_report, m_keeper.get());
    connect(m_station.get(), &Station::note, this, &StationRun::note);
    m_station->leaveAlone(plan.leftAlone);
    if (const QString error = m_station->start(plan.glob); !error.isEmpty())
        throw Failure(error);
}

StationRun::~StationRun() {
    stop();
}

QString StationRun::stop() {
    if (m_stopped)
        return {};
    m_stopped = true;
    m_station->stop();
    QString problems;
    if (m_report.lostLines())
        problems += tr("报告文件缺少部分记录（见上文）。");
    const qsizetype left = m_keeper ? m_keeper->finish() : 0;
    if (left > 0)
        problems += tr("%1 条记录只在暂存文件 %2 中，未写入记录库；"
                       "“tarnwell-cli ledger sync” 可将其送出。")
                        .arg(left)
                        .arg(QFileInfo(m_keeper->spoolPath()).absoluteFilePath());
    return problems;
}
