#pragma once

#include "BootLink.h"

// The steps of a full flash over a chip that has shown its ready signal: the stage test, the
// gain table, the two erases and the writes. Each stage test reads the MAC afresh.
class FlashSteps {
public:
    explicit FlashSteps(BootLink& link);

    // True in the secure-boot stage: a fresh MAC reply says "MAC".
    bool isSecboot();
    // Shows the chip's table and returns its reply line.
    QString getGain();
    void setGain(const QString& gainText);
    // Keeps the chip's table in the backup file first; without a backup nothing is written and
    // the log says why, and the result is false.
    bool backUpAndSetGain(const QString& gainText, const QString& macLine,
                          const QString& oldGainLine, const QString& backupPath);
    void erase_flash();
    void erase_secboot();
    // The image into a chip whose secure boot must go first; true when the transfer succeeded.
    bool write_flash(const QString& speed, const QString& imageFile, const QByteArray& image);
    // The image alone, only into a chip whose secure boot is intact.
    bool write_img(const QString& speed, const QString& imageFile, const QByteArray& image);

private:
    bool waitForEraseEnd(bool tickOnOther);
    void show(const QString& diagnosticText, const QString& logText, bool endLine = true);
    bool writeImage(const QString& speed, const QString& imageFile, const QByteArray& image);

    BootLink& m_link;
};
