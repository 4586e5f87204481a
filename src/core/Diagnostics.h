#pragma once

#include <QString>
#include <cstdio>

// Diagnostic lines of the worker, on standard output by default. A program that uses standard
// output for itself sends them elsewhere, or nowhere with nullptr.
void setDiagnosticStream(std::FILE* stream);
void diagnostic(const QString& text, bool endLine = true);
