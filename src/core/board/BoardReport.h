#pragma once

#include "board/BoardRecord.h"
#include "board/RecordNote.h"
#include "values/ChipFacts.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <cstdio>
#include <memory>
#include <optional>

// The image every board of a run receives, read once: what a report names it by.
struct ImageInfo {
    QString path; // absolute
    qint64 size = 0;
    QByteArray sha256; // hex

    static ImageInfo describe(const QString& path, const QByteArray& content);
};

// Who flashed and where: the same for every board of a run.
struct RunLabels {
    QString station; // the host name unless named
    QString operatorName;
    QString lot;
};

// How one board ended, for the summary, the report and the ledger.
struct BoardReport {
    using Outcome = BoardOutcome;

    QString attemptKey; // made when the board starts
    RunLabels labels;
    QString port;
    AdapterIdentity adapter;
    ChipFacts facts; // what the board's procedure learned
    Outcome outcome = Outcome::Failed;
    QString error;                     // empty on success
    std::optional<FailureCause> cause; // nothing on success
    QDateTime start;
    QDateTime end;
    // Why the board's trace, asked for, is not whole in its file; no column of the records.
    QString lostTrace;

    // The MAC's 12 hex digits; empty when not read.
    QString mac() const;
    double seconds() const;
    // Nothing for a transfer under a tenth of a second: the clock cannot measure it.
    std::optional<double> kbitPerSecond() const;
    QString outcomeName() const;
    // One compact JSON object of the record's reported columns, no line end.
    QByteArray toJson(const ImageInfo& image) const;
    // The attempt as the ledger keeps it.
    BoardRecord toRecord(const ImageInfo& image) const;
};

// Appends one JSON line per finished board and flushes it at once, so a crash of the station
// loses no finished board. "-" writes to standard output.
class ReportLog {
public:
    // Says why the log could not be opened; none once it is open.
    std::optional<RecordNote> open(const QString& path);
    bool isOpen() const { return m_file != nullptr; }
    bool isStandardOutput() const { return m_path == QLatin1String("-"); }
    // Says which board's line could not be written, and why; none once written.
    std::optional<RecordNote> append(const BoardReport& report, const ImageInfo& image);
    // A line could not be written: the run has not succeeded.
    bool lostLines() const { return m_lostLines; }

private:
    QString m_path;
    std::unique_ptr<QFile> m_file;
    bool m_lostLines = false;
};
