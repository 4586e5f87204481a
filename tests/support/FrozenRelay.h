#pragma once

#include <QProcess>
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
    bool freeze() { return ::kill(pid_t(m_process.processId()), SIGSTOP) == 0; }

private:
    QProcess m_process;
    int m_port = 0;
};
