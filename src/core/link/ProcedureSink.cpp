/*
 * Sends one piece of news to the diagnostics and the log, diagnostics first; a non-empty `logEnd`
 * ends the diagnostic line.
 */
#include "link/ProcedureSink.h"

#include "Diagnostics.h"

void ProcedureSink::say(const QString& text, const QString& logEnd) {
    say(text, !logEnd.isEmpty(), text + logEnd);
}

void ProcedureSink::say(const QString& diagnosticText, bool endLine, const QString& logText) {
    diagnostic(diagnosticText, endLine);
    reportMessage(logText);
}
