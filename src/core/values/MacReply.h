#pragma once

#include <QString>
#include <optional>

// Where the chip was found: its secure boot intact, or only the ROM answering.
enum class ChipStage { SecureBoot, Rom };

// The bootloader's answer to a MAC read, parsed once where it is read.
struct MacReply {
    QString received;           // exactly as read, line end included, as the log shows it
    QString line;               // line end removed; empty when the chip did not answer
    std::optional<QString> mac; // 12 upper-case hex digits, when the line holds an address

    static MacReply parse(const QString& replyLine);

    bool answered() const { return !line.isEmpty(); }
    // The secure-boot stage labels its reply "MAC"; the ROM does not.
    ChipStage stage() const;
};

// "secure-boot" or "rom", as reports name them.
QString stageName(ChipStage stage);
