/*
 * Words each kind of note as an English message from the fields that kind fills. A ledger's
 * complaint goes through ledgerSaid(), which names the ledger when one is given, and a lost record
 * adds the spool's reason through whyLost().
 */
#include "board/RecordNote.h"

namespace {
QString ledgerSaid(const RecordNote& note) {
    if (note.ledger.isEmpty())
        return note.detail;
    // Both texts go into one arg() call, so a "%1" or "%2" inside the ledger's words is not taken
    // for a placeholder.
    return QStringLiteral("ledger %1: %2").arg(note.ledger, note.detail);
}

QString whyLost(const RecordNote& note) {
    if (note.spoolDetail.isEmpty())
        return ledgerSaid(note);
    return QStringLiteral("%1; spool %2: %3").arg(ledgerSaid(note), note.path, note.spoolDetail);
}
} // namespace

QString RecordNote::english() const {
    switch (kind) {
    case Kind::TraceNotWhole:
    case Kind::SpoolUnreadable:
        return detail;
    case Kind::ReportNotOpened:
        return QStringLiteral("Cannot open the report file %1: %2").arg(path, detail);
    case Kind::ReportLineLost:
        return QStringLiteral("Cannot write the report line of %1 to %2: %3")
            .arg(subject, path, detail);
    case Kind::LedgerNotAsked:
        return QStringLiteral("cannot ask the ledger whether %1 is flashed already, so it is "
                              "flashed: %2")
            .arg(subject, ledgerSaid(*this));
    case Kind::RecordSpooled:
        return QStringLiteral("%1; the record is kept in %2 until 'tarnwell-cli ledger sync' "
                              "sends it")
            .arg(ledgerSaid(*this), path);
    case Kind::RecordLost:
        return QStringLiteral("the board's record is lost: %1").arg(whyLost(*this));
    case Kind::SpoolNotSent:
        // Rows refused by name win over the general detail, which is used only when that list is
        // empty.
        return QStringLiteral("records kept in %1 not sent: %2")
            .arg(path, refusedRows.isEmpty()
                           ? detail
                           : SpoolRowRefused::english(refusedRows, QStringLiteral("; ")));
    case Kind::SpoolSent:
        return QStringLiteral("%1 records kept in %2 sent to the ledger").arg(count).arg(path);
    case Kind::SpoolForOtherLedgers:
        return QStringLiteral("%1 record(s) for another ledger wait in the spool; 'tarnwell-cli "
                              "ledger sync' with that ledger sends them.")
            .arg(count);
    }
    // Reached only by a value outside the enumerators; with no default case, a compiler can warn
    // when a new kind is not worded.
    return detail;
}
