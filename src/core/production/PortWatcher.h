#pragma once

#include "values/Failure.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <optional>

// Follows the ports whose path matches a file-system glob ("/dev/ttyUSB*", or a folder of
// links; symbolic links are followed, so a link to a missing device is no port). Wildcards
// may stand in the last part of the path only. The folder is watched for entries coming and
// going; a slow timer catches what the folder does not show (a link's device vanishing).
class PortWatcher : public QObject {
    Q_OBJECT
public:
    enum class GlobProblem { EndsWithFolder, InvalidPattern, WildcardInFolder, NoFolder };

    // A glob that names no ports: the problem a fact each face words, the text the command
    // line's English.
    class GlobRefusal : public Failure {
    public:
        GlobRefusal(GlobProblem problem, const QString& glob);

        GlobProblem problem() const { return m_problem; }
        const QString& glob() const { return m_glob; }

    private:
        GlobProblem m_problem;
        QString m_glob;
    };

    explicit PortWatcher(QObject* parent = nullptr);

    // What keeps the glob from naming ports; none for a glob watch() takes.
    static std::optional<GlobProblem> problemWith(const QString& glob);
    // Returns what keeps the glob from naming ports, or none once watching. The ports present
    // already are announced on the next turn of the event loop.
    std::optional<GlobProblem> watch(const QString& glob);
    bool isPresent(const QString& port) const { return m_present.contains(port); }
    // The ports the glob matches now, sorted; none for a glob that watch() would refuse.
    static QStringList portsMatching(const QString& glob);

signals:
    void appeared(const QString& port);
    void vanished(const QString& port);

private:
    void rescan();
    static QSet<QString> scan(const QString& folder, const QString& pattern);

    QString m_folder;
    QString m_pattern;
    QSet<QString> m_present;
    QFileSystemWatcher m_folderWatcher;
    QTimer m_fallbackTimer;
};
