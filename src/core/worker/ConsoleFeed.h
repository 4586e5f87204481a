#pragma once

#include "worker/ConsoleBatches.h"
#include "worker/ConsoleDecoder.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>

// The console's text on its way to the screen, with back-pressure: at most a few batches are
// on their way at once; beyond that the text is gathered, so a flood never grows the
// receiver's queue. The receiver says when it has shown a batch.
class ConsoleFeed {
public:
    using Publish = std::function<void(const QString& batch)>;

    void take(const QByteArray& bytes) { m_pending.append(m_decoder.decode(bytes)); }
    bool hasBacklog() const { return !m_pending.isEmpty(); }
    // Hands batches to `publish` while the receiver may take more; with `force`, all of them,
    // for text that must reach the log before what follows.
    void publish(const Publish& publish, bool force);
    // Nobody shows the console: what is pending is dropped.
    void discard();
    // Any thread: the receiver has shown one batch.
    void batchShown() { --m_inFlight; }

private:
    ConsoleDecoder m_decoder;
    ConsoleBatches m_pending;
    std::atomic<int> m_inFlight{0};
};
