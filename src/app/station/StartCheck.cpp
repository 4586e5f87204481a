#include "station/StartCheck.h"

#include "line/PortWatcher.h"
#include "records/LedgerUrl.h"
#include "values/Failure.h"
#include "values/FirmwareImage.h"
#include "values/UpgradeSpeed.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <netdb.h>

// Texts in the view's context, written out at each call so that lupdate finds them.
namespace {
bool resolves(const QString& host) {
    addrinfo* found = nullptr;
    const int error = getaddrinfo(host.toUtf8().constData(), nullptr, nullptr, &found);
    if (found)
        freeaddrinfo(found);
    return error == 0;
}

QString imageProblem(const QString& image) {
    if (image.isEmpty())
        return QCoreApplication::translate("StationView", "未选择固件：请先选择固件文件。");
    try {
        FirmwareImage::load(image);
    } catch (const Failure& failure) {
        return failure.text().trimmed();
    }
    return {};
}

QString portsProblem(const QString& glob) {
    if (glob.isEmpty())
        return QCoreApplication::translate("StationView",
                                           "未填写端口：请填写端口的通配，如 /dev/ttyUSB*。");
    PortWatcher probe;
    return probe.watch(glob);
}

QString speedProblem(const QString& speed) {
    return UpgradeSpeeds::parse(speed) ? QString()
                                       : UpgradeSpeeds::unsupportedText(speed).trimmed();
}

// A ledger that is only down is no problem: its rows wait in the spool. One that can never be
// reached is.
QString ledgerProblem(const QString& ledger) {
    if (ledger.isEmpty())
        return {};
    try {
        const LedgerUrl url = LedgerUrl::parse(ledger);
        if (url.kind == LedgerUrl::Kind::Sqlite) {
            const QString folder = QFileInfo(url.path).absolutePath();
            if (!QFileInfo(folder).isDir())
                return QCoreApplication::translate("StationView", "记录库的文件夹 %1 不存在")
                    .arg(QDir::toNativeSeparators(folder));
        } else if (!url.host.isEmpty() && !resolves(url.host)) {
            return QCoreApplication::translate("StationView", "记录库的主机 %1 无法解析")
                .arg(url.host);
        }
    } catch (const Failure& failure) {
        return failure.text().trimmed();
    }
    return {};
}

QString reportProblem(const QString& report) {
    if (report.isEmpty())
        return {};
    const QString folder = QFileInfo(report).absolutePath();
    if (!QFileInfo(folder).isDir())
        return QCoreApplication::translate("StationView", "报告文件 %1 的文件夹不存在")
            .arg(QDir::toNativeSeparators(report));
    return {};
}
} // namespace

QStringList startProblems(const StationSettings& settings) {
    QStringList problems;
    for (const QString& problem :
         {imageProblem(settings.image), portsProblem(settings.ports),
          speedProblem(settings.upgradeBaudRate), ledgerProblem(settings.ledger),
          reportProblem(settings.report)}) {
        if (!problem.isEmpty())
            problems.append(problem);
    }
    return problems;
}
