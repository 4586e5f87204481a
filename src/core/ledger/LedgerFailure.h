#pragma once

#include "sql/StatementCut.h"
#include "values/Failure.h"

#include <QString>
#include <optional>

// A ledger's failure: which ledger (shown without its password) and what it said, apart, so
// that each face can word the sentence around the server's own message. A statement the guard
// cut short is kept as that fact, for each face to word as well.
class LedgerFailure : public Failure {
public:
    LedgerFailure(const QString& ledger, const QString& message)
        : Failure(QStringLiteral("ledger %1: %2").arg(ledger, message))
        , m_ledger(ledger)
        , m_message(message) {}

    LedgerFailure(const QString& ledger, const StatementCut& cut)
        : LedgerFailure(ledger, cut.text()) {
        m_cut = cut;
    }

    const QString& ledger() const { return m_ledger; }
    const QString& message() const { return m_message; }
    const std::optional<StatementCut>& cut() const { return m_cut; }

private:
    QString m_ledger;
    QString m_message;
    std::optional<StatementCut> m_cut;
};
