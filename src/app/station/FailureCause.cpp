/*
 * Puts a board's failure into one line for the operator. failureCause goes from the most exact to
 * the least: the refused block's number, then the words of the cause from causeWords, then a
 * general text that points to the details. The waits are passed in because two of the causes name
 * the limit that ran out.
 */
#include "station/FailureCause.h"

#include "board/BoardReport.h"

#include <QCoreApplication>

// Texts in the tiles' context, written out at each call so that lupdate finds them.
QString causeWords(FailureCause cause, const BoardWaits& waits) {
    switch (cause) {
    case FailureCause::RequestRefused:
        return QCoreApplication::translate("StationTile", "固件或请求被拒绝");
    case FailureCause::PortBusy:
        return QCoreApplication::translate("StationTile", "端口被另一个程序占用");
    case FailureCause::SyncTimeout:
        // The seconds are the configured limit, not a measured time: with the default bootloader
        // wait of 60 the text says 60.
        return QCoreApplication::translate("StationTile", "引导程序无应答（%1 秒）")
            .arg(waits.bootloader.count());
    case FailureCause::SwitchFailed:
        return QCoreApplication::translate("StationTile", "切换波特率后芯片无应答");
    case FailureCause::TransferRefused:
        return QCoreApplication::translate("StationTile", "传输被放弃：芯片多次拒收数据块");
    case FailureCause::TransferCancelled:
        return QCoreApplication::translate("StationTile", "芯片取消了传输");
    case FailureCause::LineLost:
        return QCoreApplication::translate("StationTile", "烧录中板子被拔出");
    case FailureCause::NoAnswer:
        return QCoreApplication::translate("StationTile", "芯片对命令无应答");
    case FailureCause::EraseFailed:
        return QCoreApplication::translate("StationTile", "擦除未完成");
    case FailureCause::SecureBootStuck:
        return QCoreApplication::translate("StationTile", "擦除后安全启动区仍在");
    case FailureCause::SecureBootMissing:
        return QCoreApplication::translate("StationTile", "复位后找不到安全启动区");
    case FailureCause::GainNotWritten:
        return QCoreApplication::translate("StationTile", "固件已写入，增益表未写入");
    case FailureCause::NotBooted:
        return QCoreApplication::translate("StationTile", "%1 秒内未见启动文字")
            .arg(waits.bootText.count());
    case FailureCause::Interrupted:
        return QCoreApplication::translate("StationTile", "已中断");
    }
    return {};
}

QString failureCause(const BoardReport& report, const BoardWaits& waits) {
    const std::optional<int> block = report.facts.outcome.refusedBlock();
    // The test is for a block being present, not for its number, so block 0 is named as well. A
    // refused transfer without a block number falls through to the general words for that cause.
    if (report.cause == FailureCause::TransferRefused && block)
        return QCoreApplication::translate("StationTile", "传输被放弃：第 %1 块多次被拒收")
            .arg(*block);
    if (report.cause)
        return causeWords(*report.cause, waits);
    // The port's own message, in the tool tip and the details pane, is not the operator's words.
    return QCoreApplication::translate("StationTile", "失败，原因未归类（点击查看详情）");
}
