#pragma once

#include <QByteArray>
#include <deque>

// Console bytes waiting for their receiver, handed out in batches of bounded size so that no
// single batch keeps the receiver busy for long. A read is never split.
class ConsoleBatches {
public:
    void append(const QByteArray& bytes);
    bool isEmpty() const { return m_chunks.empty(); }
    qsizetype size() const { return m_size; }
    // At least one queued read, more while the batch stays within maxSize.
    QByteArray takeBatch(qsizetype maxSize);

private:
    std::deque<QByteArray> m_chunks;
    qsizetype m_size = 0; // bytes in all chunks
};
