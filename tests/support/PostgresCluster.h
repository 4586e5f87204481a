#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A PostgreSQL server of a test's own: initdb into a temporary folder, the server on a free port
// of 127.0.0.1 with its Unix socket in that folder, run as `nobody` when the test runs as root.
// TCP connections need the password; the destructor stops the server and removes the folder.
class PostgresCluster {
public:
    // A throw-away cluster skips the disk syncs, which take seconds at each stop and start; a
    // durable one makes them, as a production server does.
    enum class Durability { ThrowAway, Durable };

    explicit PostgresCluster(Durability durability = Durability::ThrowAway);
    ~PostgresCluster();
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    // The newest /usr/lib/postgresql/*/bin holding the server; empty when there is none.
    static QString serverBinaries();

    // Empty once the server is up; otherwise what went wrong.
    const QString& error() const { return m_error; }

    bool start();
    void stop();
    // Creates a database owned by the cluster's user.
    bool createDatabase(const QString& name);

    int port() const { return m_port; }
    static QString user() { return QStringLiteral("tarnwell"); }
    static QString password() { return QStringLiteral("pw,with:odd@chars"); }
    // postgresql://user:password@127.0.0.1:port/database, the password percent-encoded.
    QString url(const QString& database, bool withPassword = true) const;

private:
    bool initialise();
    bool runTool(const QString& tool, const QStringList& arguments);
    QStringList asServerUser(const QString& program, const QStringList& arguments) const;

    QTemporaryDir m_dir;
    QString m_bin;
    QProcess m_server;
    int m_port = 0;
    Durability m_durability;
    QString m_error;
};
