#include "station/FailureCause.h"

#include "board/BoardReport.h"
#include "window/Translation.h"

#include <QCoreApplication>

QString causeWords(FailureCause cause, const BoardWaits& waits) {
    FailureWords::Detail detail;
    if (cause == FailureCause::SyncTimeout)
        detail.waitSeconds = int(waits.bootloader.count());
    else if (cause == FailureCause::NotBooted)
        detail.waitSeconds = int(waits.bootText.count());
    return FailureWords::of(cause, Translation::current(), detail);
}

QString failureCause(const BoardReport& report, const BoardWaits& waits) {
    const std::optional<int> block = report.facts.outcome.refusedBlock();
    if (report.cause == FailureCause::TransferRefused && block)
        return FailureWords::of(*report.cause, Translation::current(), {std::nullopt, block});
    if (report.cause)
        return causeWords(*report.cause, waits);
    // The port's own message, in the tool tip and the details pane, is not the operator's words.
    return QCoreApplication::translate("StationTile", "失败，原因未归类（点击查看详情）");
}
