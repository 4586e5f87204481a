#pragma once

#include <QString>

// Where a procedure's news goes; the worker turns it into its signals.
class ProcedureSink {
public:
    // A line for the log, exactly as it is to be shown.
    virtual void reportMessage(const QString& text) = 0;
    // The bar's value in percent.
    virtual void reportProgress(int percent) = 0;
    virtual void reportTransfer(qint64 bytesAcknowledged, qint64 imageSize) = 0;

    // Said on the diagnostics and in the log at once: the log shows `text` and then `logEnd`;
    // the diagnostic line ends with it unless `logEnd` is empty (a piece the next one goes on).
    void say(const QString& text, const QString& logEnd = {});
    // Where the log words it otherwise than the diagnostics.
    void say(const QString& diagnosticText, bool endLine, const QString& logText);

protected:
    ~ProcedureSink() = default;
};
