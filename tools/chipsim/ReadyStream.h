#pragma once

#include <QByteArray>
#include <random>

// The bytes the bootloader sends, one per ready interval, while it waits for a frame or a
// transfer. After each restart comes an optional noisy part (three runs of three 'C', each
// ended by a 'P' or a random byte, so the host's count starts over), then a clean part
// repeated for good: 'C' alone, or four 'C' and a tail. The host's waits end at the fourth 'C'
// in a row and its XMODEM sender then reads one more byte: a 'C' (CRC mode) or, with a tail,
// always the tail's first byte: NAK asks for checksum mode, two CAN refuse the transfer.
class ReadyStream {
public:
    enum class Noise { None, PChars, Garbage, Both };

    ReadyStream(const QByteArray& tail, Noise noise);
    // Begins with the noisy part again; done whenever the host starts a new wait.
    void restart() { m_position = 0; }
    quint8 next();

private:
    static constexpr char kRandomSlot = 0; // placeholder for a random byte in m_noise

    quint8 randomNonC();

    QByteArray m_noise;
    QByteArray m_cycle;
    qsizetype m_position = 0;        // in m_noise, then m_cycle following it
    std::mt19937 m_random{20240917}; // fixed seed: runs repeat exactly
};
