#pragma once

#include "ChipOptions.h"
#include "PacedLine.h"

#include <QByteArray>
#include <chrono>
#include <optional>
#include <random>
#include <vector>

// What a poor cable and adapter do to the bytes between the chip and its pseudo-terminal: bits
// flipped, bytes lost, answers late, and everything garbled while the line runs faster than the
// adapter can. Each direction draws from its own seeded generator, so the same bytes meet the
// same damage in every run.
class BadLine {
public:
    explicit BadLine(const LineFaults& faults);

    // The chip's speed; above the adapter's limit the line is garbled.
    void setBaud(quint32 baud);
    bool tooFast() const { return m_tooFast; }

    QByteArray toHost(const QByteArray& bytes);
    std::vector<PacedLine::Byte> fromHost(const std::vector<PacedLine::Byte>& bytes);
    // How long the next answer waits before it goes out.
    std::chrono::microseconds answerDelay();

private:
    // Counts of undamaged bits or bytes between two damaged ones; -1 when nothing is damaged.
    class Gaps {
    public:
        explicit Gaps(double probability);
        qint64 next(std::mt19937_64& random);

    private:
        double m_probability;
    };

    // One direction: counts down to the next flipped bit and the next lost byte.
    class Channel {
    public:
        Channel(const LineFaults& faults, quint64 seed);
        // The byte as it arrives, or nothing when it is lost.
        std::optional<quint8> pass(quint8 byte, bool garbled);

    private:
        std::mt19937_64 m_random;
        Gaps m_flipGaps;
        Gaps m_dropGaps;
        qint64 m_bitsToFlip;
        qint64 m_bytesToDrop;
    };

    const LineFaults m_faults;
    Channel m_toHost;
    Channel m_fromHost;
    std::mt19937_64 m_jitterRandom;
    bool m_tooFast = false;
};
