/*
 * Passes each finished board to the report and, once a keeper exists, to the ledger. openReport()
 * and keepInLedger() choose these places, so they come before the boards meant to reach them;
 * finish() gathers the losses of both.
 */
#include "production/RunRecords.h"

#include <QFileInfo>

RunRecords::RunRecords(ImageInfo image, Note note)
    : m_image(std::move(image))
    , m_note(std::move(note)) {}

RunRecords::~RunRecords() {
    // Without a patience of its own this waits with no limit; an owner that needs a bounded wait
    // calls finish() with one first.
    finish();
}

std::optional<RecordNote> RunRecords::openReport(const QString& path) {
    return m_report.open(path);
}

void RunRecords::keepInLedger(const LedgerUrl& url, const QString& spoolPath,
                              RecordKeeper::SpoolWatch spoolWatch) {
    m_keeper = std::make_unique<RecordKeeper>(url, spoolPath, m_note, std::move(spoolWatch));
}

void RunRecords::askBeforeFlashing(FlashSettings& settings) {
    if (!m_keeper)
        return;
    // The hook holds a bare pointer to the keeper, so it must not run once this object is gone or
    // keepInLedger() has made another keeper. The hash and the lot are copied now; a later change
    // of the lot does not reach it.
    settings.download.alreadyFlashed =
        [keeper = m_keeper.get(), sha = QString::fromLatin1(m_image.sha256),
         lot = settings.labels.lot](const QString& mac, const StopSignal& stop) {
            return keeper->isFlashedWith(mac, sha, lot, stop);
        };
}

void RunRecords::add(const BoardReport& report) {
    if (!report.lostTrace.isEmpty()) {
        m_note({RecordNote::Kind::TraceNotWhole, report.port, {}, 0, report.lostTrace});
        ++m_lostTraces;
    }
    if (const auto note = m_report.append(report, m_image))
        m_note(*note);
    if (m_keeper)
        m_keeper->record(report.toRecord(m_image));
}

RunRecords::Left RunRecords::finish(std::chrono::milliseconds patience) {
    Left left;
    left.lostReportLines = m_report.lostLines();
    left.lostTraces = m_lostTraces;
    if (m_keeper) {
        const RecordKeeper::Left kept = m_keeper->finish(patience);
        left.onlyInSpool = kept.onlyInSpool;
        left.lostRows = kept.lost;
        left.spoolPath = QFileInfo(m_keeper->spoolPath()).absoluteFilePath();
    }
    return left;
}
