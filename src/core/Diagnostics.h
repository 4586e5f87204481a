#pragma once

#include <QLoggingCategory>
#include <QString>
#include <cstdio>

// The program's own diagnostic categories ("tarnwell.*"). Their lines go, exactly as written,
// to the diagnostic stream (standard output by default); other categories, the XMODEM
// sender's among them, keep Qt's own handling. Filter rules switch them on and off.
Q_DECLARE_LOGGING_CATEGORY(lcWorker)
Q_DECLARE_LOGGING_CATEGORY(lcPorts)

// Where the program's categories are written; nullptr drops them.
void setDiagnosticStream(std::FILE* stream);
// Diagnostics on request (-v): the program's categories and the XMODEM sender's retries and
// cancels written to `stream`, or none of them; what the user needs is said apart from them.
void showDiagnostics(bool shown, std::FILE* stream);
// With several workers at once: each thread's text is written by whole lines only, each line
// led by the thread's object name (a worker is named after its port), so that no two workers
// mix inside a line.
void setDiagnosticLinesLabelled(bool labelled);
// What leads this thread's lines: its name while lines are labelled, else nothing.
QString diagnosticLineLabel();
// A line of the worker, or a piece of one when `endLine` is false.
void diagnostic(const QString& text, bool endLine = true);
void diagnostic(const QLoggingCategory& category, const QString& text, bool endLine = true);
