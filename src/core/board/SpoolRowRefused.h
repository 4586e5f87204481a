#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// A row the spool kept because the ledger, still answering, refused it for its content: whose
// record it is, and the ledger's own words.
struct SpoolRowRefused {
    std::optional<QString> mac; // none when the board never told it
    QString port;
    QDateTime startedAt;
    QString ledgerSaid;

    // As the command line prints it.
    QString english() const;
    // Each row's English, as the command line joins them.
    static QString english(const QList<SpoolRowRefused>& rows, const QString& separator);
};
