#pragma once

#include "options/ConsoleOptions.h"
#include "worker/ConsoleStream.h"

#include "runs/LogFile.h"

// What the chip sent, as the user asked to see it (text or hex dump, stamped or not, or the
// bytes as they came with --raw), on standard output and in the log file, and every byte as
// read in the raw log. A log that cannot be written ends the output: failed() then stays true
// and error() says why.
class ConsoleOutput {
public:
    explicit ConsoleOutput(const ConsoleSettings& settings);

    bool openLog();
    // Shows what these bytes add and keeps them in the raw log.
    void take(const QByteArray& bytes);
    // Shows the bytes a hex dump held back for a full row.
    bool flush();
    bool hasHeldBack() const { return m_stream.hasHeldBack(); }
    bool failed() const { return !m_error.isEmpty(); }
    QString error() const { return m_error; }

private:
    bool show(const QByteArray& text);
    bool ok(const QString& error);

    const bool m_raw;
    ConsoleStream m_stream;
    LogFile m_log;
    LogFile m_rawLog;
    QString m_error;
};
