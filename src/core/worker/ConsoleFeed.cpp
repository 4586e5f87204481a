#include "worker/ConsoleFeed.h"

namespace {
constexpr int kBatchesInFlight = 2;
// Small enough to render well within a frame.
constexpr qsizetype kBatchSize = 16 * 1024;
} // namespace

void ConsoleFeed::publish(const Publish& publish, bool force) {
    while (hasBacklog() && (force || m_inFlight < kBatchesInFlight)) {
        ++m_inFlight;
        publish(m_pending.takeBatch(kBatchSize));
    }
}

void ConsoleFeed::discard() {
    while (hasBacklog())
        m_pending.takeBatch(kBatchSize);
}
