#pragma once

#include "operations/LiveDownload.h"

#include <optional>

// The full flash of a ".fls" image into a chip that runs its firmware: restart into the
// bootloader, show the MAC and the old gain table, keep a backup and write the new table,
// erase the secure boot (and the flash when asked), then the speed switch and the transfer.
class FullFlash final : public ImageDownload {
public:
    using ImageDownload::ImageDownload;
    Outcome run(BootloaderLink& link) override;

private:
    // A malformed gain table is refused before anything is written.
    void checkRequest() override;
    static Outcome gainNotWritten(BootloaderLink& link, const QString& reason);

    std::optional<GainTable> m_gain;
};
