#pragma once

#include "values/AdapterIdentity.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

enum class BoardOutcome { Success, Failed, Interrupted, NotBooted, Skipped };

// "success", "failed", "interrupted", "not-booted", "skipped": the words stored and shown.
QString outcomeName(BoardOutcome outcome);
std::optional<BoardOutcome> outcomeFromName(const QString& name);
QStringList outcomeNames();

// One attempt on one board, as the ledger keeps it: each field is a column of BoardColumns.
// Null columns are the empty optionals.
struct BoardRecord {
    std::optional<qint64> id; // the database's, known once read back
    QString attemptKey;       // unique per attempt, made when the board starts
    QString station;
    std::optional<QString> operatorName;
    std::optional<QString> lot;
    QString port;
    AdapterIdentity adapter;
    std::optional<QString> mac; // 12 upper-case hex digits
    std::optional<QString> macReply;
    std::optional<QString> stage;
    QString image; // absolute path
    qint64 imageSize = 0;
    QString imageSha256;
    std::optional<QString> gainBefore;
    std::optional<QString> gainAfter;
    std::optional<qint32> speed; // the upgrade speed last tried; nothing when no transfer began
    std::optional<qint32> tries; // transfers started; not kept before the ledger's version 2
    QDateTime startedAt;         // UTC, to the millisecond
    QDateTime endedAt;
    double seconds = 0;
    BoardOutcome outcome = BoardOutcome::Failed;
    std::optional<QString> error;
    std::optional<QString> cause; // a FailureCauses code; nothing on success and before version 5
    QString toolVersion;

    static QString newAttemptKey();

    // Why the ledger would refuse this record; empty when it takes it.
    QString problem() const;

    // A board is its MAC; an attempt without one is a board of its own.
    QString boardKey() const;
    // What sets a failed attempt apart in the statistics: its cause, or for a row kept before
    // causes were, its outcome and stage, e.g. "failed at rom".
    QString failureCause() const;
};

bool operator==(const BoardRecord& a, const BoardRecord& b);
inline bool operator!=(const BoardRecord& a, const BoardRecord& b) {
    return !(a == b);
}

// Upper-case hex without separators ("aa:bb:cc:dd:ee:ff" gives "AABBCCDDEEFF"); nothing when it
// is not 12 hex digits.
std::optional<QString> normalizedMac(const QString& text);
