/*
 * Checks a production run's settings before it starts and collects the faults as translated
 * sentences. checkStart asks one function for each setting it checks; each gives back an empty
 * string when it finds no fault, and readImage also fills the result with the image's bytes and
 * their description. The functions named after words turn a problem code into text, while those
 * named after problems decide whether there is one. Loading the image and resolving a host name
 * can both block.
 */
#include "station/StartCheck.h"

#include "ledger/LedgerUrl.h"
#include "production/PortWatcher.h"
#include "station/GlobWords.h"
#include "values/FirmwareImage.h"
#include "values/UpgradeSpeed.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <netdb.h>

// Texts in the view's context, written out at each call so that lupdate finds them.
namespace {
// Asks only whether the name has an address; nothing connects to the host. The call blocks until
// the resolver answers or gives up.
bool resolves(const QString& host) {
    addrinfo* found = nullptr;
    const int error = getaddrinfo(host.toUtf8().constData(), nullptr, nullptr, &found);
    if (found)
        freeaddrinfo(found);
    return error == 0;
}

QString imageWords(const QString& image, FirmwareImage::Problem problem,
                   const QString& systemText) {
    const QString path = QDir::toNativeSeparators(image);
    switch (problem) {
    case FirmwareImage::Problem::Missing:
        return QCoreApplication::translate("StationView", "固件 %1 不存在").arg(path);
    case FirmwareImage::Problem::Folder:
        return QCoreApplication::translate("StationView", "固件 %1 是文件夹，不是文件").arg(path);
    // Leaves the switch for the text at the end, which also answers for a value that has no case.
    case FirmwareImage::Problem::NotRegularFile:
        break;
    case FirmwareImage::Problem::Empty:
        return QCoreApplication::translate("StationView", "固件 %1 是空文件").arg(path);
    // The size is read from the disk when the text is made, using the path as given and not the
    // native form shown.
    case FirmwareImage::Problem::TooLarge:
        return QCoreApplication::translate("StationView", "固件 %1 太大：%2 字节，最多 %3 字节")
            .arg(path)
            .arg(QFileInfo(image).size())
            .arg(FirmwareImage::MaxSize);
    case FirmwareImage::Problem::Unreadable:
        return QCoreApplication::translate("StationView", "固件 %1 无法读取：%2")
            .arg(path, systemText);
    }
    return QCoreApplication::translate("StationView", "固件 %1 不是普通文件（是管道或设备？）")
        .arg(path);
}

// Read once here, so that every board gets the bytes whose hash its record names.
QString readImage(const QString& image, StartCheck& check) {
    if (image.isEmpty())
        return QCoreApplication::translate("StationView", "未选择固件：请先选择固件文件。");
    try {
        // When load throws, the assignment does not happen, so a refused image leaves imageContent
        // empty and image undescribed.
        check.imageContent = FirmwareImage::load(image);
    } catch (const FirmwareImage::Refusal& refusal) {
        return imageWords(image, refusal.problem(), refusal.systemText());
    }
    check.image = ImageInfo::describe(image, check.imageContent);
    return {};
}

QString portsProblem(const QString& glob) {
    if (glob.isEmpty())
        return QCoreApplication::translate("StationView",
                                           "未填写端口：请填写端口的通配，如 /dev/ttyUSB*。");
    // problemWith gives nothing for a glob it accepts; otherwise its code is put into words by
    // globWords.
    const auto problem = PortWatcher::problemWith(glob);
    return problem ? globWords(*problem, glob) : QString();
}

// Gives only the part that ledgerUrlWords puts into its sentence on invalid addresses, which is
// why these texts are fragments.
QString postgresUrlWords(const LedgerUrlProblem& problem) {
    using Kind = LedgerUrlProblem::Kind;
    switch (problem.kind) {
    case Kind::Options:
        return QCoreApplication::translate("StationView", "不支持“?”之后的选项");
    case Kind::NoDatabase:
        return QCoreApplication::translate("StationView", "缺少数据库名");
    case Kind::SlashInDatabase:
        return QCoreApplication::translate("StationView", "数据库名中有“/”");
    case Kind::UnclosedBracket:
        return QCoreApplication::translate("StationView", "主机中的“[”没有闭合");
    case Kind::TextAfterHost:
        return QCoreApplication::translate("StationView", "主机后面有多余的文字");
    case Kind::NoHost:
        return QCoreApplication::translate("StationView", "缺少主机");
    case Kind::BadPort:
        // A URL with a password may hold a piece of it where the port should be.
        if (problem.text.isNull())
            return QCoreApplication::translate("StationView", "端口不是 1 到 65535 之间的数");
        return QCoreApplication::translate("StationView", "端口“%1”不是 1 到 65535 之间的数")
            .arg(problem.text);
    case Kind::BadEscapeInUser:
        return QCoreApplication::translate("StationView", "用户名中的百分号转义无效");
    case Kind::BadEscapeInPassword:
        return QCoreApplication::translate("StationView", "密码中的百分号转义无效");
    case Kind::BadEscapeInHost:
        return QCoreApplication::translate("StationView", "主机中的百分号转义无效");
    case Kind::BadEscapeInDatabase:
        return QCoreApplication::translate("StationView", "数据库名中的百分号转义无效");
    // ledgerUrlWords words these three itself and returns before it asks here.
    case Kind::Empty:
    case Kind::SqliteWithoutPath:
    case Kind::UnsupportedScheme:
        break;
    }
    return {};
}

QString ledgerUrlWords(const LedgerUrlProblem& problem) {
    using Kind = LedgerUrlProblem::Kind;
    // Three kinds have whole sentences of their own; the rest share the last one. A missing host,
    // for example, becomes the fragment between the colon and the bracketed pattern of a valid
    // address.
    if (problem.kind == Kind::Empty)
        return QCoreApplication::translate("StationView", "记录库地址为空");
    if (problem.kind == Kind::SqliteWithoutPath)
        return QCoreApplication::translate(
            "StationView", "记录库地址 sqlite: 缺少文件路径，例如 sqlite:records.sqlite");
    if (problem.kind == Kind::UnsupportedScheme)
        return QCoreApplication::translate("StationView",
                                           "不支持记录库地址的协议“%1:”；可用 sqlite:路径、"
                                           "文件路径或 postgresql://[用户[:密码]@]主机[:端口]/库名")
            .arg(problem.text);
    return QCoreApplication::translate("StationView",
                                       "记录库地址无效：%1（postgresql://[用户[:密码]@]主机[:端口]/"
                                       "库名）")
        .arg(postgresUrlWords(problem));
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
    // Having no ledger is a valid choice, and reportProblem treats an empty report path the same
    // way.
    if (ledger.isEmpty())
        return {};
    try {
        const LedgerUrl url = LedgerUrl::parse(ledger);
        if (url.kind == LedgerUrl::Kind::Sqlite) {
            // The database file may be missing, its folder may not: for "/data/records.sqlite"
            // only "/data" has to exist.
            const QString folder = QFileInfo(url.path).absolutePath();
            if (!QFileInfo(folder).isDir())
                return QCoreApplication::translate("StationView", "记录库的文件夹 %1 不存在")
                    .arg(QDir::toNativeSeparators(folder));
        } else if (!url.host.isEmpty() && !resolves(url.host)) {
            return QCoreApplication::translate("StationView", "记录库的主机 %1 无法解析")
                .arg(url.host);
        }
    } catch (const LedgerUrlRefusal& refusal) {
        return ledgerUrlWords(refusal.problem());
    }
    return {};
}

QString reportProblem(const QString& report) {
    if (report.isEmpty())
        return {};
    // absolutePath gives even a bare file name a folder to test, the working directory; the report
    // file itself need not exist yet.
    const QString folder = QFileInfo(report).absolutePath();
    if (!QFileInfo(folder).isDir())
        return QCoreApplication::translate("StationView", "报告文件 %1 的文件夹不存在")
            .arg(QDir::toNativeSeparators(report));
    return {};
}
} // namespace

StartCheck checkStart(const StationSettings& settings) {
    StartCheck check;
    // The braces evaluate every check from left to right before the loop starts, so a bad image
    // does not hide a bad port and the problems come in this fixed order. readImage writes into
    // check while the list is built, before any problem is appended.
    for (const QString& problem :
         {readImage(settings.image, check), portsProblem(settings.ports),
          speedProblem(settings.upgradeBaudRate), ledgerProblem(settings.ledger),
          reportProblem(settings.report)}) {
        if (!problem.isEmpty())
            check.problems.append(problem);
    }
    return check;
}
