/*
 * Keeps one records view alive between calls; a later call ignores its `station` and brings the
 * existing view forward.
 */
#include "records/RecordsOpener.h"

#include "records/RecordsView.h"

RecordsOpener::RecordsOpener() = default;

RecordsOpener::~RecordsOpener() = default;

RecordsView* RecordsOpener::open(const StationSettings& station) {
    if (!m_view)
        m_view = std::make_unique<RecordsView>(station);
    m_view->show();
    m_view->raise();
    m_view->activateWindow();
    return m_view.get();
}
