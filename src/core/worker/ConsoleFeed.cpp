#include "worker/ConsoleFeed.h"

namespace {
// A receiver that fell behind catches up in one large batch rather than many small ones; the
// window shows only what it can draw of it.
constexpr qsizetype kBatchSize = 256 * 1024;
// Enough gathered to be worth a wake of the receiver.
constexpr qsizetype kEagerBatch = 32 * 1024;
// The longest a byte waits for more to come along, well below what a person notices.
constexpr qint64 kGatherMs = 5;
} // namespace

void ConsoleFeed::take(const QByteArray& bytes) {
    m_lineQuiet = bytes.isEmpty();
    if (!hasBacklog())
        m_oldestWaiting.start();
    m_pending.append(bytes);
}

void ConsoleFeed::publish(const Publish& publish, bool force) {
    while (hasBacklog() && (force || (m_inFlight < m_batchesAhead && ready()))) {
        ++m_inFlight;
        publish(m_pending.takeBatch(kBatchSize));
        m_oldestWaiting.start();
    }
}

bool ConsoleFeed::ready() const {
    return m_lineQuiet || m_pending.size() >= kEagerBatch || m_oldestWaiting.elapsed() >= kGatherMs;
}
