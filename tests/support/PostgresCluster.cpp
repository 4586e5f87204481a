#include "PostgresCluster.h"

#include "FreePort.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QUrl>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <csignal>

namespace {
constexpr int kStartMs = 60000;
const char* const kServerUser = "nobody";

bool runningAsRoot() {
    return ::geteuid() == 0;
}

bool giveToServerUser(const QString& path) {
    const passwd* user = ::getpwnam(kServerUser);
    return user && ::chown(QFile::encodeName(path).constData(), user->pw_uid, user->pw_gid) == 0;
}
} // namespace

QString PostgresCluster::serverBinaries() {
    QStringList versions =
        QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCollator numeric;
    numeric.setNumericMode(true);
    std::sort(versions.begin(), versions.end(), numeric);
    for (auto it = versions.crbegin(); it != versions.crend(); ++it) {
        const QString bin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(*it);
        if (QFile::exists(bin + "/postgres") && QFile::exists(bin + "/initdb"))
            return bin;
    }
    return {};
}

PostgresCluster::PostgresCluster(Durability durability)
    : m_bin(serverBinaries())
    , m_durability(durability) {
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    if (m_bin.isEmpty())
        m_error = QStringLiteral("no PostgreSQL server under /usr/lib/postgresql/*/bin");
    else if (!m_dir.isValid())
        m_error = QStringLiteral("no temporary folder");
    else if (initialise())
        start();
}

PostgresCluster::~PostgresCluster() {
    stop();
}

QStringList PostgresCluster::asServerUser(const QString& program,
                                          const QStringList& arguments) const {
    if (!runningAsRoot())
        return QStringList{program} + arguments;
    const group* nogroup = ::getgrnam("nogroup");
    const QString gid = nogroup ? QString::number(nogroup->gr_gid) : QStringLiteral("65534");
    return QStringList{QStringLiteral("setpriv"),
                       QStringLiteral("--reuid=") + kServerUser,
                       QStringLiteral("--regid=") + gid,
                       QStringLiteral("--clear-groups"),
                       QStringLiteral("--"),
                       program} +
           arguments;
}

bool PostgresCluster::runTool(const QString& tool, const QStringList& arguments) {
    const QStringList command = asServerUser(m_bin + '/' + tool, arguments);
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(command.constFirst(), command.mid(1));
    if (process.waitForFinished(kStartMs) && process.exitStatus() == QProcess::NormalExit &&
        process.exitCode() == 0)
        return true;
    m_error = QStringLiteral("%1 failed: %2").arg(tool, process.readAll());
    return false;
}

bool PostgresCluster::initialise() {
    const QString passwordFile = m_dir.filePath(QStringLiteral("password"));
    QFile file(passwordFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(password().toUtf8()) < 0) {
        m_error = QStringLiteral("cannot write %1").arg(passwordFile);
        return false;
    }
    file.close();
    if (runningAsRoot() && !(giveToServerUser(m_dir.path()) && giveToServerUser(passwordFile))) {
        m_error = QStringLiteral("cannot give %1 to %2").arg(m_dir.path(), kServerUser);
        return false;
    }
    m_port = freeLoopbackPort();
    return runTool(QStringLiteral("initdb"),
                   {QStringLiteral("--pgdata=") + m_dir.filePath(QStringLiteral("data")),
                    QStringLiteral("--username=") + user(),
                    QStringLiteral("--pwfile=") + passwordFile,
                    QStringLiteral("--auth-local=trust"),
                    QStringLiteral("--auth-host=scram-sha-256"), QStringLiteral("--no-locale"),
                    QStringLiteral("--encoding=UTF8"), QStringLiteral("--no-sync")});
}

// Up once the server says so in its log.
bool PostgresCluster::start() {
    QStringList arguments{QStringLiteral("-D"), m_dir.filePath(QStringLiteral("data")),
                          QStringLiteral("-p"), QString::number(m_port),
                          QStringLiteral("-k"), m_dir.path(),
                          QStringLiteral("-c"), QStringLiteral("listen_addresses=127.0.0.1")};
    if (m_durability == Durability::ThrowAway)
        arguments << QStringLiteral("-c") << QStringLiteral("fsync=off");
    const QStringList command = asServerUser(m_bin + QStringLiteral("/postgres"), arguments);
    m_server.start(command.constFirst(), command.mid(1));
    QByteArray log;
    const QByteArray ready("database system is ready to accept connections");
    while (!log.contains(ready) && m_server.waitForReadyRead(kStartMs))
        log += m_server.readAll();
    if (!log.contains(ready)) {
        m_error = QStringLiteral("postgres did not start: %1").arg(log + m_server.readAll());
        stop();
        return false;
    }
    m_error.clear();
    return true;
}

// An immediate shutdown, as when a database server goes away: clients are cut off and nothing is
// written back; a restart recovers from the server's own log.
void PostgresCluster::stop() {
    if (m_server.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(m_server.processId()), SIGQUIT);
    if (!m_server.waitForFinished(kStartMs)) {
        m_server.kill();
        m_server.waitForFinished(kStartMs);
    }
}

bool PostgresCluster::createDatabase(const QString& name) {
    return runTool(QStringLiteral("createdb"), {QStringLiteral("--host=") + m_dir.path(),
                                                QStringLiteral("--port=") + QString::number(m_port),
                                                QStringLiteral("--username=") + user(), name});
}

QString PostgresCluster::url(const QString& database, bool withPassword) const {
    const QString credentials =
        withPassword ? QStringLiteral("%1:%2").arg(
                           user(), QString::fromUtf8(QUrl::toPercentEncoding(password())))
                     : user();
    return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3")
        .arg(credentials, QString::number(m_port), database);
}
