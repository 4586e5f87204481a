#pragma once

#include <QByteArray>

// The bootloader's ready signal as the first wait counts it: the fourth 'C' in a row, where
// 'P' or any other character starts the count again and silence or a byte above 0x7F leaves it.
class ReadyCounter {
public:
    // The ready signal, and the end of an erase, is the 'C' after this many in a row.
    static constexpr int CsBeforeReady = 3;

    // Counts the bytes read, echoing them to the diagnostics; true once the signal was seen.
    bool feed(const QByteArray& bytes);

private:
    int m_count = 0;
    bool m_ready = false;
};
