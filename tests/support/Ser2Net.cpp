#include "Ser2Net.h"

#include "FreePort.h"

#include <QFile>
#include <QTest>
#include <csignal>

namespace {
const QString kProgram = QStringLiteral("/usr/sbin/ser2net");
constexpr int kStartMs = 10000;
} // namespace

Ser2Net::~Ser2Net() {
    kill();
}

QString Ser2Net::missingReason() {
    return QFile::exists(kProgram) ? QString()
                                   : QStringLiteral("ser2net is not installed (apt install "
                                                    "ser2net; ./test.sh installs it)");
}

// Without chardelay the server passes each byte on at once, as the README advises for flashing.
QString Ser2Net::configuration(const QString& device) const {
    QString yaml;
    const auto connection = [&](const QString& name, const QString& accepter, int port) {
        yaml += QStringLiteral("connection: &%1\n"
                               "  accepter: %2,127.0.0.1,%3\n"
                               "  connector: serialdev,%4,115200n81,local\n"
                               "  options:\n"
                               "    chardelay: false\n")
                    .arg(name, accepter)
                    .arg(port)
                    .arg(device);
    };
    connection(QStringLiteral("rfc2217"), QStringLiteral("telnet(rfc2217),tcp"), m_rfc2217Port);
    connection(QStringLiteral("raw"), QStringLiteral("tcp"), m_rawPort);
    return yaml;
}

bool Ser2Net::start(const QString& device) {
    m_rfc2217Port = freeLoopbackPort();
    m_rawPort = freeLoopbackPort();
    while (m_rawPort == m_rfc2217Port)
        m_rawPort = freeLoopbackPort();
    const QString path = m_dir.filePath(QStringLiteral("ser2net.yaml"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(configuration(device).toUtf8()) < 0) {
        m_error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    file.close();
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(kProgram, {QStringLiteral("-n"), QStringLiteral("-c"), path});
    if (!m_process.waitForStarted()) {
        m_error = m_process.errorString();
        return false;
    }
    if (!QTest::qWaitFor([this] { return isListening(m_rfc2217Port) && isListening(m_rawPort); },
                         kStartMs)) {
        m_error = QStringLiteral("ser2net did not listen on ports %1 and %2")
                      .arg(m_rfc2217Port)
                      .arg(m_rawPort);
        return false;
    }
    return true;
}

void Ser2Net::kill() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished();
}

bool Ser2Net::freeze() {
    return m_process.processId() > 0 && ::kill(pid_t(m_process.processId()), SIGSTOP) == 0;
}

bool Ser2Net::thaw() {
    return m_process.processId() > 0 && ::kill(pid_t(m_process.processId()), SIGCONT) == 0;
}

QString Ser2Net::rfc2217Url() const {
    return QStringLiteral("rfc2217://127.0.0.1:%1").arg(m_rfc2217Port);
}

QString Ser2Net::rawUrl() const {
    return QStringLiteral("socket://127.0.0.1:%1").arg(m_rawPort);
}
