#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

// Faults the simulated chip injects on purpose, so tests can drive the host's error paths.
struct FaultPlan {
    // How the chip answers the baud-rate frame. Paced: its ready stream, a byte at a time as
    // the host reads. Otherwise at once, whether the host reads or not, as a chip that does not
    // wait: four 'C' and two CAN (it cancels), or four 'C' and a NAK (it asks for checksum
    // blocks and receives them so); then nothing more until a transfer begins.
    enum class SwitchAnswer { Paced, Cancel, ChecksumRequest };

    QSet<int> nakOnce;                // block numbers (1-based) refused once each
    std::optional<int> nakForever;    // block number refused on every attempt
    std::optional<int> vanishAtBlock; // block number at which the line disappears
    bool pChars = false;
    bool garbage = false;
    bool silent = false;
    bool silentAfterSwitch = false;
    SwitchAnswer switchAnswer = SwitchAnswer::Paced;
    bool canAtStart = false;
    bool eraseNeverEnds = false; // the ready stream stays stopped after an erase
    bool noMacReply = false;
    bool ignoreEsc = false;         // ESC never starts the bootloader
    bool secbootEraseFails = false; // the chip stays in its secure-boot stage
    bool vanishDuringErase = false;
};

// The line between the chip and the host, as bad as asked: bit errors and lost bytes in both
// directions, late answers, and an adapter that cannot hold a speed above `maxBaud`.
struct LineFaults {
    double bitErrorRate = 0; // each bit flipped with this probability
    double dropRate = 0;     // each byte lost with this probability
    quint64 seed = 1;        // the same seed and the same bytes give the same damage
    std::chrono::milliseconds answerJitter{0}; // each answer delayed by up to this
    std::optional<quint32> maxBaud;
};

// Everything the command line sets.
struct ChipOptions {
    bool startInBootloader = false;
    bool checksumMode = false;
    bool pace = false;
    bool bootOnReopen = false;
    bool romStage = false;          // the secure-boot stage is gone: only the ROM answers
    bool bootAfterTransfer = false; // restart into the firmware after an image
    bool xmodemOnly = false;        // nothing but a plain XMODEM receiver on the line
    // From the end of an image to that restart: by default after the host has reopened its
    // console, as a real board restarts on the RTS pulse that follows the reopen.
    std::chrono::milliseconds bootAfterTransferDelay{2000};
    quint32 consoleBaud = 115200;
    std::chrono::milliseconds consoleInterval{1000};
    std::chrono::milliseconds readyInterval{30};
    std::chrono::milliseconds escWindow{
        100}; // after a restart, ESC within it enters the bootloader
    std::chrono::milliseconds eraseTime{1000};
    std::optional<qint64> consoleFlood;
    QString imageOut;
    QByteArray mac; // as the MAC read answers it, e.g. "28-6D-CD-01-02-03"
    FaultPlan faults;
    LineFaults line;
};

// Parses the arguments; on a bad value returns nothing and sets `error`. --help prints the
// options and `eventHelp`, then exits.
std::optional<ChipOptions> parseChipOptions(const QStringList& arguments, const QString& eventHelp,
                                            QString* error);
