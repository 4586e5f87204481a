#pragma once

#include <QString>
#include <deque>

// Console text waiting for the screen, handed out in batches of bounded size so that no single
// batch keeps the receiver busy for long. Characters are never split.
class ConsoleBatches {
public:
    void append(const QString& text);
    bool isEmpty() const { return m_chunks.empty(); }
    // At least one queued chunk, more while the batch stays within maxSize.
    QString takeBatch(qsizetype maxSize);

private:
    std::deque<QString> m_chunks;
};
