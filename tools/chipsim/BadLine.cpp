#include "BadLine.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Distinct streams for the two directions and the delays, all from the one seed.
enum Stream : quint64 { ToHost = 1, FromHost = 2, Jitter = 3 };

quint64 streamSeed(quint64 seed, Stream stream) {
    std::seed_seq sequence{quint32(seed), quint32(seed >> 32), quint32(stream)};
    std::array<quint32, 2> words{};
    sequence.generate(words.begin(), words.end());
    return quint64(words[0]) << 32 | words[1];
}

// What a UART makes of bytes sent faster than it can sample: framing noise, never a byte the
// protocol gives a meaning to (all of those are below 0x80).
quint8 garble(std::mt19937_64& random) {
    return quint8(0x80 | (random() & 0x7F));
}

constexpr qint64 kNever = -1;

} // namespace

// As many undamaged bits or bytes before the next damaged one as a geometric draw gives, so a
// low rate costs one draw per damage instead of one per bit. Gaps are capped far beyond any
// transfer, which keeps tiny rates clear of integer overflow.
BadLine::Gaps::Gaps(double probability)
    : m_probability(probability) {}

qint64 BadLine::Gaps::next(std::mt19937_64& random) {
    constexpr double kLongestGap = 1e15;
    if (m_probability <= 0)
        return kNever;
    if (m_probability >= 1)
        return 0;
    const double uniform = std::uniform_real_distribution<double>(0, 1)(random);
    const double gap = std::floor(std::log1p(-uniform) / std::log1p(-m_probability));
    return qint64(std::min(gap, kLongestGap));
}

BadLine::Channel::Channel(const LineFaults& faults, quint64 seed)
    : m_random(seed)
    , m_flipGaps(faults.bitErrorRate)
    , m_dropGaps(faults.dropRate)
    , m_bitsToFlip(m_flipGaps.next(m_random))
    , m_bytesToDrop(m_dropGaps.next(m_random)) {}

std::optional<quint8> BadLine::Channel::pass(quint8 byte, bool garbled) {
    if (m_bytesToDrop == 0) {
        m_bytesToDrop = m_dropGaps.next(m_random);
        return std::nullopt;
    }
    if (m_bytesToDrop > 0)
        --m_bytesToDrop;
    if (garbled)
        byte = garble(m_random);
    while (m_bitsToFlip >= 0 && m_bitsToFlip < 8) {
        byte ^= quint8(1u << m_bitsToFlip);
        m_bitsToFlip += 1 + m_flipGaps.next(m_random);
    }
    if (m_bitsToFlip >= 8)
        m_bitsToFlip -= 8;
    return byte;
}

BadLine::BadLine(const LineFaults& faults)
    : m_faults(faults)
    , m_toHost(faults, streamSeed(faults.seed, ToHost))
    , m_fromHost(faults, streamSeed(faults.seed, FromHost))
    , m_jitterRandom(streamSeed(faults.seed, Jitter)) {}

void BadLine::setBaud(quint32 baud) {
    m_tooFast = m_faults.maxBaud && baud > *m_faults.maxBaud;
}

QByteArray BadLine::toHost(const QByteArray& bytes) {
    QByteArray arrived;
    arrived.reserve(bytes.size());
    for (const char byte : bytes) {
        if (const auto passed = m_toHost.pass(quint8(byte), m_tooFast))
            arrived.append(char(*passed));
    }
    return arrived;
}

std::vector<PacedLine::Byte> BadLine::fromHost(const std::vector<PacedLine::Byte>& bytes) {
    std::vector<PacedLine::Byte> arrived;
    arrived.reserve(bytes.size());
    for (const PacedLine::Byte& byte : bytes) {
        if (const auto passed = m_fromHost.pass(byte.value, m_tooFast))
            arrived.push_back({*passed, byte.at});
    }
    return arrived;
}

std::chrono::microseconds BadLine::answerDelay() {
    if (m_faults.answerJitter.count() <= 0)
        return std::chrono::microseconds::zero();
    const auto longest = std::chrono::microseconds(m_faults.answerJitter).count();
    return std::chrono::microseconds(
        std::uniform_int_distribution<qint64>(0, longest)(m_jitterRandom));
}
