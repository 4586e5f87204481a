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

protected:
    ~ProcedureSink() = default;
};
