/*
 * Connects a flash of several boards to its view and turns their reports into one exit status. The
 * view and the records are held by reference and must outlive the session.
 */
#include "runs/FlashSession.h"

#include "options/RecordOptions.h"
#include "production/RunRecords.h"

#include <algorithm>

FlashSession::FlashSession(const QStringList& ports, const FlashSettings& settings, FlashView& view,
                           RunRecords& records, QObject* parent)
    : QObject(parent)
    , m_view(view)
    , m_records(records)
    , m_flash(ports, settings, records) {
    connect(&m_flash, &MultiFlash::boardStarting, this,
            [this](BoardRun& board) { m_view.watch(board); });
    connect(&m_flash, &MultiFlash::interrupting, this, [this] { m_view.interrupted(); });
    connect(&m_flash, &MultiFlash::finished, this, &FlashSession::onFinished);
}

void FlashSession::interrupt(int exitStatus) {
    // The first interrupt decides the status. Zero marks that there was none, so `exitStatus` must
    // not be zero.
    if (m_interruptStatus != 0)
        return;
    m_interruptStatus = exitStatus;
    m_flash.interrupt();
}

void FlashSession::onFinished(const std::vector<BoardReport>& reports) {
    m_view.summarize(reports);
    const bool allSucceeded = std::all_of(reports.begin(), reports.end(), [](const auto& report) {
        return report.outcome == BoardReport::Outcome::Success ||
               report.outcome == BoardReport::Outcome::Skipped;
    });
    // An interrupt outranks the boards' results, and a skipped board counts as a success.
    // Finishing the records can still turn the status into 1.
    const int status = m_interruptStatus != 0 ? m_interruptStatus : allSucceeded ? 0 : 1;
    emit finished(RecordOptions::finish(m_records, status));
}
