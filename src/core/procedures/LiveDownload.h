#pragma once

#include "Procedure.h"
#include "StopSignal.h"

#include <QByteArray>
#include <QString>

// What a download is asked to do.
struct DownloadRequest {
    QString imageFile;
    QString portName;
    QString upgradeBaud;
    QString gain;
    DownloadOptions options;
};

// What every download of an image shares: its request, the checks made before the port is
// touched (the speed, the image read whole) and the speed of the first wait.
class ImageDownload : public Procedure {
public:
    ImageDownload(DownloadRequest request, ProcedureLimits limits, ProcedureSink& sink,
                  const StopSignal& stop);
    void prepare() override;
    qint32 lineBaud() const override;

protected:
    // A check of the procedure's own, made before the image is read; raises Failure.
    virtual void checkRequest() const {}

    DownloadRequest m_request;
    ProcedureLimits m_limits;
    ProcedureSink& m_sink;
    const StopSignal& m_stop;
    QByteArray m_image;
};

// The download of an image into a chip already in its bootloader: the ready signal, the speed
// switch and the XMODEM-1K transfer. Asked to, it first restarts the chip into its bootloader
// and then writes only into an intact secure boot.
class LiveDownload final : public ImageDownload {
public:
    using ImageDownload::ImageDownload;
    Worker::Outcome run(SerialLine& line) override;
};

// The two lines that refuse an upgrade speed outside the supported ones.
QString unsupportedSpeedText(const QString& speed);

// The image's name picks the procedure: a full flash image ends in ".fls", in any case.
std::unique_ptr<Procedure> chooseDownload(DownloadRequest request, const ProcedureLimits& limits,
                                          ProcedureSink& sink, const StopSignal& stop);
