#pragma once

#include "link/BootloaderLink.h"

// The steps of a full flash over a chip that has shown its ready signal: the stage test, the
// gain table, the two erases and the writes. Each stage test reads the MAC afresh.
class FlashSteps {
public:
    explicit FlashSteps(BootloaderLink& link);

    // A fresh MAC read finds the secure-boot stage.
    bool inSecureBoot();
    // Shows the chip's table and returns its reply line.
    QString showGain();
    // Keeps the chip's table in the backup file first; without a backup nothing is written, the
    // log says why and the reason is returned. Empty once the table is written.
    QString backUpAndWriteGain(const GainTable& table, const MacReply& mac,
                               const QString& oldGainReply, const QString& backupPath);
    void eraseFlash();
    // A fresh MAC read finds no secure-boot stage, else the procedure fails saying so.
    void requireSecureBootGone();
    void eraseSecureBoot();
    // The image into a chip whose secure boot must go first.
    Outcome writeImageAfterSecureBoot(UpgradeSpeed speed, const QString& imageFile,
                                      const QByteArray& image);
    // The image alone, only into a chip whose secure boot is intact.
    Outcome writeImageIntoSecureBoot(UpgradeSpeed speed, const QString& imageFile,
                                     const QByteArray& image);

private:
    void writeGain(const GainTable& table);
    bool waitForEraseEnd(ReadyWait::Ticks ticks);
    Outcome writeImage(UpgradeSpeed speed, const QString& imageFile, const QByteArray& image);

    BootloaderLink& m_link;
};
