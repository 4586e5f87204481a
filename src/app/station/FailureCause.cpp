#include "station/FailureCause.h"

#include "records/BoardReport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>

namespace {
// Texts in the tiles' context, written out at each call so that lupdate finds them.

// Quoted paths shrink to their file names: the folder is the same for every board.
QString withFileNamesOnly(QString line) {
    static const QRegularExpression quotedPath(QStringLiteral("\"([^\"]*/)([^\"/]*)\""));
    return line.replace(quotedPath, QStringLiteral("\"\\2\""));
}

// The texts matched are the flasher's own messages, which the report keeps as they were.
QString knownCause(const QString& error, const BoardWaits& waits) {
    if (error.contains(QLatin1String("Waiting for timeout")))
        return QCoreApplication::translate("StationTile", "引导程序无应答（%1 秒）")
            .arg(waits.bootloader.count());
    if (error.contains(QLatin1String("the device is gone")) ||
        error.contains(QLatin1String("ResourceError")))
        return QCoreApplication::translate("StationTile", "烧录中板子被拔出");
    if (error.contains(QLatin1String("did not get ready after the switch")))
        return QCoreApplication::translate("StationTile", "切换波特率后芯片无应答");
    // The block given up on may follow in brackets.
    if (error.startsWith(QLatin1String("download \"")) &&
        error.contains(QLatin1String("\" file fail!")))
        return QCoreApplication::translate("StationTile", "传输被放弃：芯片多次拒收数据块");
    if (error.contains(QLatin1String("Permission denied")) ||
        error.contains(QLatin1String("Device or resource busy")))
        return QCoreApplication::translate("StationTile", "端口被另一个程序占用");
    return QString();
}
} // namespace

QString failureCause(const BoardReport& report, const BoardWaits& waits) {
    if (report.outcome == BoardReport::Outcome::NotBooted)
        return QCoreApplication::translate("StationTile", "%1 秒内未见启动文字")
            .arg(waits.bootText.count());
    if (report.outcome == BoardReport::Outcome::Interrupted)
        return QCoreApplication::translate("StationTile", "已中断");
    const QString error = report.error.trimmed();
    const QString known = knownCause(error, waits);
    return known.isEmpty() ? withFileNamesOnly(error.section(u'\n', 0, 0).trimmed()) : known;
}
