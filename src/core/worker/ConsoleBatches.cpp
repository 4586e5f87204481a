/*
 * Queues reads and joins whole ones into batches, keeping a running byte count.
 */
#include "worker/ConsoleBatches.h"

void ConsoleBatches::append(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return;
    m_chunks.push_back(bytes);
    m_size += bytes.size();
}

// Needs a non-empty queue. The first read goes out whole, even when longer than maxSize.
QByteArray ConsoleBatches::takeBatch(qsizetype maxSize) {
    QByteArray batch = std::move(m_chunks.front());
    m_chunks.pop_front();
    while (!m_chunks.empty() && batch.size() + m_chunks.front().size() <= maxSize) {
        batch += m_chunks.front();
        m_chunks.pop_front();
    }
    m_size -= batch.size();
    return batch;
}
