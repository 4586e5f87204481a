#pragma once

#include "values/Failure.h"

#include <QString>
#include <chrono>

// A ledger statement the guard cut short or refused: it had no answer within its time limit, or
// the run was stopped first. The facts travel with the failure so that each face words them;
// the text is the command line's.
class StatementCut : public Failure {
public:
    enum class Kind { TimedOut, Stopped };

    static StatementCut timedOut(std::chrono::milliseconds limit);
    static StatementCut stopped();

    Kind kind() const { return m_kind; }
    // The limit that ran out, for a cut that timed out.
    double seconds() const { return m_seconds; }

private:
    StatementCut(Kind kind, double seconds, const QString& text);

    Kind m_kind;
    double m_seconds;
};
