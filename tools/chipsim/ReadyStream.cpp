/*
 * Builds an optional noisy lead-in and a repeating cycle once, then walks both with one position
 * that restart() sets back to zero.
 */
#include "ReadyStream.h"

namespace {

constexpr int kNoisyRuns = 3;
constexpr int kHostCount = 4; // the host's waits end at the fourth 'C' in a row

} // namespace

ReadyStream::ReadyStream(const QByteArray& tail, Noise noise) {
    for (int run = 0; noise != Noise::None && run < kNoisyRuns; ++run) {
        // With Both, runs 0 and 2 end in 'P' and run 1 in a random byte.
        const bool useP = noise == Noise::PChars || (noise == Noise::Both && run % 2 == 0);
        m_noise += QByteArray(kHostCount - 1, 'C');
        m_noise += useP ? 'P' : kRandomSlot;
    }
    m_cycle = tail.isEmpty() ? QByteArray("C") : QByteArray(kHostCount, 'C') + tail;
}

quint8 ReadyStream::next() {
    const qsizetype noise = m_noise.size();
    const char byte = m_position < noise ? m_noise.at(m_position)
                                         : m_cycle.at((m_position - noise) % m_cycle.size());
    // Wraps to the cycle, not the noise: with noise and a one-byte tail, positions 0 to 11 play
    // once, then 12 to 16 repeat.
    if (++m_position == noise + m_cycle.size())
        m_position = noise;
    return byte == kRandomSlot ? randomNonC() : quint8(byte);
}

quint8 ReadyStream::randomNonC() {
    std::uniform_int_distribution<int> anyByte(0, 255);
    int byte;
    do
        byte = anyByte(m_random);
    while (byte == 'C');
    return quint8(byte);
}
