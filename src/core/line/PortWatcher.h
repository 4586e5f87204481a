#pragma once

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

    explicit PortWatcher(QObject* parent = nullptr);

    // What keeps the glob from naming ports; none for a glob watch() takes.
    static std::optional<GlobProblem> problemWith(const QString& glob);
    static QString englishText(GlobProblem problem, const QString& glob);
    // Returns what is wrong with the glob, or an empty string once watching. The ports present
    // already are announced on the next turn of the event loop.
    QString watch(const QString& glob);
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
