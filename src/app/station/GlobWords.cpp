/*
 * Explains in one translated sentence why a port glob cannot be used, quoting the glob and, where
 * it helps, the part at fault.
 */
#include "station/GlobWords.h"

#include <QCoreApplication>
#include <QFileInfo>

// Texts in the view's context, written out at each call so that lupdate finds them.
QString globWords(PortWatcher::GlobProblem problem, const QString& glob) {
    // Splits the text only: "/dev/tty[" gives the file name "tty[" for the bad pattern, and the
    // path "/dev" for the missing folder.
    const QFileInfo parts(glob);
    switch (problem) {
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
