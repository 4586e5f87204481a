#pragma once

#include "values/Failure.h"

#include <QString>

// A ledger's failure: which ledger (shown without its password) and what it said, apart, so
// that each face can word the sentence around the server's own message.
class LedgerFailure : public Failure {
public:
    LedgerFailure(const QString& ledger, const QString& message)
        : Failure(QStringLiteral("ledger %1: %2").arg(ledger, message))
        , m_ledger(ledger)
        , m_message(message) {}

    const QString& ledger() const { return m_ledger; }
    const QString& message() const { return m_message; }

private:
    QString m_ledger;
    QString m_message;
};
