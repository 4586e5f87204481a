/*
 * Counts 'C' bytes in a row and latches ready once the count passes CsBeforeReady.
 */
#include "link/ReadyCounter.h"

#include "values/Xmodem.h"

bool ReadyCounter::feed(char byte) {
    if (m_ready || static_cast<unsigned char>(byte) >= 0x80)
        return m_ready;
    m_count = byte == Xmodem::CrcRequest ? m_count + 1 : 0;
    m_ready = m_count > CsBeforeReady;
    return m_ready;
}
