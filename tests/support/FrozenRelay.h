#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <csignal>

// tarnwell-test-relay in front of a server: freeze() stops the relay process, so that every
// connection through it stays open and nothing comes back, as from a server that hangs.
class FrozenRelay {
public:
    explicit FrozenRelay(int targetPort) {
        m_process.start(QStringLiteral(RELAY_PATH), {QString::number(targetPort)});
        if (m_process.waitForReadyRead(10000))
            m_port = m_process.readLine().trimmed().toInt();
    }
    ~FrozenRelay() {
        if (m_process.processId() > 0) {
            ::kill(pid_t(m_process.processId()), SIGCONT);
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    FrozenRelay(const FrozenRelay&) = delete;
    FrozenRelay& operator=(const FrozenRelay&) = delete;

    // 0 when the relay did not start.
    int port() const { return m_port; }
    // Returns once every thread of the relay has stopped: a signal takes effect after kill().
    bool freeze() {
        return ::kill(pid_t(m_process.processId()), SIGSTOP) == 0 &&
               QTest::qWaitFor([this] { return isStopped(); }, 10000);
    }

private:
    bool isStopped() const {
        const QDir tasks(QStringLiteral("/proc/%1/task").arg(m_process.processId()));
        const QStringList threads = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& thread : threads) {
            QFile stat(tasks.filePath(thread + QStringLiteral("/stat")));
            if (!stat.open(QIODevice::ReadOnly))
                return false;
            // "pid (name) STATE ...": the state follows the name's closing parenthesis.
            const QByteArray line = stat.readAll();
            const qsizetype close = line.lastIndexOf(')');
            if (close < 0 || line.mid(close + 2, 1) != "T")
                return false;
        }
        return !threads.isEmpty();
    }

    QProcess m_process;
    int m_port = 0;
};
