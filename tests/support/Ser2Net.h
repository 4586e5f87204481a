#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// ser2net of a test's own, exporting one serial device on two free ports of 127.0.0.1: as
// RFC 2217 and as raw TCP. Its configuration lives in a temporary folder; the destructor stops it.
class Ser2Net {
public:
    Ser2Net() = default;
    ~Ser2Net();
    Ser2Net(const Ser2Net&) = delete;
    Ser2Net& operator=(const Ser2Net&) = delete;

    // Empty where ser2net is installed; else why the tests that need it are skipped.
    static QString missingReason();

    // Exports `device` (opened anew at each connection, so a link may be moved to another
    // device between them) and waits until both ports listen; false with error() otherwise.
    bool start(const QString& device);
    // Kills the server at once, as a crash or a pulled cable would end it.
    void kill();
    // Stops or resumes the server without closing its connections, as a hung host would.
    bool freeze();
    bool thaw();
    const QString& error() const { return m_error; }
    qint64 processId() const { return m_process.processId(); }
    int rfc2217Port() const { return m_rfc2217Port; }

    QString rfc2217Url() const;
    QString rawUrl() const;

private:
    QString configuration(const QString& device) const;

    QTemporaryDir m_dir;
    QProcess m_process;
    int m_rfc2217Port = 0;
    int m_rawPort = 0;
    QString m_error;
};
