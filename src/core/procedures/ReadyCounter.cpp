/*
 * Counts 'C' across calls, so a run may begin in one chunk and end in the next; once ready, it
 * ignores further bytes and stays true.
 */
#include "ReadyCounter.h"

#include "Diagnostics.h"

bool ReadyCounter::feed(const QByteArray& bytes) {
    for (const char byte : bytes) {
        if (m_ready)
            break;
        if (uchar(byte) >= 0x80)
            continue;
        diagnostic(QString(QLatin1Char(byte)), false);
        if (byte != 'C') {
            m_count = 0;
            continue;
        }
        diagnostic(QString::number(++m_count));
        if (m_count > CsBeforeReady) {
            diagnostic(QString());
            m_ready = true;
        }
    }
    return m_ready;
}
