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

// Seen without reading the image: the window does not wait for a large file here.
QString imageProblem(const QString& image) {
    if (image.isEmpty())
        return QCoreApplication::translate("StationView", "未选择固件：请先选择固件文件。");
    const auto problem = FirmwareImage::problemWith(image);
    if (!problem)
        return {};
    const QString path = QDir::toNativeSeparators(image);
    switch (*problem) {
    case FirmwareImage::Problem::Missing:
        return QCoreApplication::translate("StationView", "固件 %1 不存在").arg(path);
    case FirmwareImage::Problem::Folder:
        return QCoreApplication::translate("StationView", "固件 %1 是文件夹，不是文件").arg(path);
    case FirmwareImage::Problem::NotRegularFile:
        break;
    case FirmwareImage::Problem::Empty:
        return QCoreApplication::translate("StationView", "固件 %1 是空文件").arg(path);
    case FirmwareImage::Problem::TooLarge:
        return QCoreApplication::translate("StationView", "固件 %1 太大：%2 字节，最多 %3 字节")
            .arg(path)
            .arg(QFileInfo(image).size())
            .arg(FirmwareImage::MaxSize);
    }
    return QCoreApplication::translate("StationView", "固件 %1 不是普通文件（是管道或设备？）")
        .arg(path);
}

QString portsProblem(const QString& glob) {
    if (glob.isEmpty())
        return QCoreApplication::translate("StationView",
                                           "未填写端口：请填写端口的通配，如 /dev/ttyUSB*。");
    const auto problem = PortWatcher::problemWith(glob);
    if (!problem)
        return {};
    const QFileInfo parts(glob);
    switch (*problem) {
    case PortWatcher::GlobProblem::EndsWithFolder:
        return QCoreApplication::translate("StationView",
                                           "端口通配 %1 以文件夹结尾，不指向任何端口")
            .arg(glob);
    case PortWatcher::GlobProblem::InvalidPattern:
        return QCoreApplication::translate("StationView",
                                           "端口通配 %1 中的 %2 不是有效的通配（缺少“]”）")
            .arg(glob, parts.fileName());
    case PortWatcher::GlobProblem::WildcardInFolder:
        return QCoreApplication::translate("StationView",
                                           "端口通配 %1：通配符只能用在路径的最后一段")
            .arg(glob);
    case PortWatcher::GlobProblem::NoFolder:
        break;
    }
    return QCoreApplication::translate("StationView", "端口通配 %1：文件夹 %2 不存在")
        .arg(glob, parts.path());
}

QString speedProblem(const QString& speed) {
    if (UpgradeSpeeds::parse(speed))
        return {};
    return QCoreApplication::translate("StationView", "不支持升级波特率 %1；可选：%2")
        .arg(speed, UpgradeSpeeds::supportedTexts().join(u' '));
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
