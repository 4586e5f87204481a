#include "link/ReadyCounter.h"

bool ReadyCounter::feed(char byte) {
    if (m_ready || static_cast<unsigned char>(byte) >= 0x80)
        return m_ready;
    m_count = byte == 'C' ? m_count + 1 : 0;
    m_ready = m_count > CsBeforeReady;
    return m_ready;
}
