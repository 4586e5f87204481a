#pragma once

#include "operations/Procedure.h"

#include <QByteArray>
#include <QString>

// What a download is asked to do.
struct DownloadRequest {
    QString imageFile;
    UpgradeSpeed speed = UpgradeSpeed::Baud2000000;
    QString gain; // the table a full flash writes, as the settings hold it
    DownloadOptions options;
    // The run's bytes of imageFile, read once for every board; when empty, the file is read as
    // the procedure starts.
    QByteArray image{};
};

// What every download of an image shares: its request and the image, read whole before the
// port is touched.
class ImageDownload : public Procedure {
public:
    explicit ImageDownload(DownloadRequest request);
    void prepare(ProcedureSink& sink) override;

protected:
    // A check of the procedure's own, made before the image is read; raises Failure.
    virtual void checkRequest() {}
    // True when the board is to be left alone: its MAC already holds this image.
    bool alreadyFlashed(BootloaderLink& link, const std::optional<MacReply>& reply) const;

    DownloadRequest m_request;
    QByteArray m_image;
};

// The download of an image into a chip already in its bootloader: the ready signal, the speed
// switch and the XMODEM-1K transfer. Asked to, it first restarts the chip into its bootloader
// and then writes only into an intact secure boot.
class LiveDownload final : public ImageDownload {
public:
    using ImageDownload::ImageDownload;
    Outcome run(BootloaderLink& link) override;

private:
    // The MAC read in the bootloader, when asked for; a ROM stage may stay silent.
    std::optional<MacReply> readMacWhenAsked(BootloaderLink& link) const;
};
