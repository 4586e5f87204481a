#pragma once

#include "options/ConsoleOptions.h"
#include "worker/ConsoleFilters.h"

#include "runs/LogFile.h"

// What the chip sent, as the user asked to see it (text or hex dump, stamped or not), on
// standard output and in the log file, and every byte as read in the raw log. A log that cannot
// be written ends the output: every call then returns false and error() says why.
class ConsoleOutput {
public:
    explicit ConsoleOutput(const ConsoleSettings& settings);

    bool openLog();
    // Only the form the settings chose is shown: text, or bytes as a hex dump.
    bool showText(const QString& text);
    // Also keeps the bytes in the raw log, whichever form is shown.
    bool showBytes(const QByteArray& bytes);
    // Shows the bytes a hex dump held back for a full row.
    bool flush();
    bool hasHeldBack() const { return m_hex.hasPending(); }
    QString error() const { return m_error; }

private:
    bool show(const QString& text);
    bool ok(const QString& error);

    const bool m_hexMode;
    const bool m_timestamps;
    LogFile m_log;
    LogFile m_rawLog;
    HexDump m_hex;
    LineStamper m_stamper;
    QString m_error;
};
