#pragma once

// The bootloader's ready signal: the fourth 'C' in a row, where 'P' or any other character
// starts the count again and silence or a byte above 0x7F leaves it.
class ReadyCounter {
public:
    // The ready signal, and the end of an erase, is the 'C' after this many in a row.
    static constexpr int CsBeforeReady = 3;

    // True once the signal was seen; bytes after it are not looked at.
    bool feed(char byte);
    int count() const { return m_count; }
    bool ready() const { return m_ready; }

private:
    int m_count = 0;
    bool m_ready = false;
};
