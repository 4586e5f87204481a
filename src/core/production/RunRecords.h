#pragma once

#include "board/BoardReport.h"
#include "ledger/RecordKeeper.h"
#include "production/BoardRun.h"

#include <memory>

// Where the finished boards of one run go: a JSON line each in the report, when asked, and a
// row each in the ledger, when asked (through a keeper on its own thread; the spool when the
// ledger is away). The command-line flash, the station and the production view all write here.
class RunRecords {
public:
    using Note = RecordKeeper::Note;

    // What did not reach its place, once the run has ended.
    struct Left {
        qsizetype onlyInSpool = 0;
        qsizetype lostRows = 0; // in neither the ledger nor the spool
        QString spoolPath;      // absolute
        bool lostReportLines = false;
        qsizetype lostTraces = 0; // asked for and not whole in their files
    };

    // `note` hears what the user must know: a report line or a trace not written, the spool
    // taking a row.
    // It is called on the thread that adds a board, or on the keeper's.
    RunRecords(ImageInfo image, Note note);
    ~RunRecords();
    RunRecords(const RunRecords&) = delete;
    RunRecords& operator=(const RunRecords&) = delete;

    const ImageInfo& image() const { return m_image; }
    // Says why the report could not be opened; none once it is open. "-" is standard output.
    std::optional<RecordNote> openReport(const QString& path);
    bool reportsToStandardOutput() const {
        return m_report.isOpen() && m_report.isStandardOutput();
    }
    // `spoolWatch`, when given, hears on the keeper's thread how many records the spool holds.
    void keepInLedger(const LedgerUrl& url, const QString& spoolPath,
                      RecordKeeper::SpoolWatch spoolWatch = {});
    // A board about to be flashed asks the ledger, once its MAC is read, whether its latest
    // attempt put the run's image on it (in the run's lot, when given). Needs the ledger.
    void askBeforeFlashing(FlashSettings& settings);

    void add(const BoardReport& report);
    // Waits for the last rows; idempotent. Once `patience` is over, what the ledger has not
    // taken yet goes to the spool.
    Left finish(std::chrono::milliseconds patience = std::chrono::milliseconds::max());

private:
    ImageInfo m_image;
    Note m_note;
    ReportLog m_report;
    std::unique_ptr<RecordKeeper> m_keeper;
    qsizetype m_lostTraces = 0;
};
