#pragma once

#include "worker/ConsoleBatches.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <atomic>
#include <functional>

// The console's bytes on their way to the receiver, with back-pressure: at most a few batches
// are on their way at once; beyond that the reads are gathered, so a flood never grows the
// receiver's queue and a busy receiver gets fewer, larger batches. The receiver says when it
// has taken a batch. Reads are gathered a little even when it is free, until the line pauses,
// enough has come or the oldest byte has waited a few milliseconds: a flood then wakes the
// receiver once per batch, not once per read.
class ConsoleFeed {
public:
    using Publish = std::function<void(const QByteArray& batch)>;

    // Takes what one read gave; an empty read means the line was quiet for a while.
    void take(const QByteArray& bytes);
    bool hasBacklog() const { return !m_pending.isEmpty(); }
    // Enough waits that reading more would only grow memory: the line's own buffer holds the
    // rest (a pty stops its writer) until the receiver catches up.
    bool isFull() const { return m_pending.size() >= kMaxBacklog; }
    // Hands batches to `publish` while the receiver may take more; with `force`, all of them,
    // for bytes that must reach the receiver before what follows.
    void publish(const Publish& publish, bool force);
    // Nobody takes the console: what is pending is dropped.
    void discard() { m_pending = ConsoleBatches(); }
    // Any thread: the receiver has taken one batch.
    void batchTaken() { --m_inFlight; }
    // Any thread: how many batches may wait for the receiver at once. Two keep a fast receiver
    // busy; with one, a receiver never finds two batches in one pass of its event loop.
    void setBatchesAhead(int count) { m_batchesAhead = count; }

private:
    static constexpr qsizetype kMaxBacklog = 512 * 1024;

    bool ready() const;

    ConsoleBatches m_pending;
    bool m_lineQuiet = false;
    QElapsedTimer m_oldestWaiting; // since the first byte of the backlog came
    std::atomic<int> m_inFlight{0};
    std::atomic<int> m_batchesAhead{2};
};
