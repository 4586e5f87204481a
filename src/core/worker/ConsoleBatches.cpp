#include "worker/ConsoleBatches.h"

void ConsoleBatches::append(const QString& text) {
    if (!text.isEmpty())
        m_chunks.push_back(text);
}

QString ConsoleBatches::takeBatch(qsizetype maxSize) {
    QString batch;
    while (!m_chunks.empty() &&
           (batch.isEmpty() || batch.size() + m_chunks.front().size() <= maxSize)) {
        batch += m_chunks.front();
        m_chunks.pop_front();
    }
    return batch;
}
