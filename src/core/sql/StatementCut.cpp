/*
 * Makes the failures for a cut statement, setting kind, seconds and message together so that they
 * agree.
 */
#include "sql/StatementCut.h"

StatementCut::StatementCut(Kind kind, double seconds, const QString& text)
    : Failure(text)
    , m_kind(kind)
    , m_seconds(seconds) {}

StatementCut StatementCut::timedOut(std::chrono::milliseconds limit) {
    // Divided as double to keep fractions: 1500 ms gives "no answer within 1.5 s".
    const double seconds = double(limit.count()) / 1000;
    return {Kind::TimedOut, seconds, QStringLiteral("no answer within %1 s").arg(seconds)};
}

StatementCut StatementCut::stopped() {
    return {Kind::Stopped, 0, QStringLiteral("the run was stopped before the ledger answered")};
}
