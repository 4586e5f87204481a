/*
 * Holds what image downloads check before the port is touched, the live download itself and the
 * choice between the two procedures. An unsupported speed or unreadable image thus ends in
 * prepare, before run talks to the chip.
 */
#include "LiveDownload.h"

#include "BootFrames.h"
#include "BootLink.h"
#include "Diagnostics.h"
#include "FirmwareImage.h"
#include "FlashSteps.h"
#include "FullFlash.h"
#include "ResetSync.h"

QString unsupportedSpeedText(const QString& speed) {
    return QStringLiteral("The baud rate [ %1 ] is not supported!!!\r\n"
                          "Support baud rate 115200 460800 921600 1000000 2000000\r\n")
        .arg(speed);
}

ImageDownload::ImageDownload(DownloadRequest request, ProcedureLimits limits, ProcedureSink& sink,
                             const StopSignal& stop)
    : m_request(std::move(request))
    , m_limits(limits)
    , m_sink(sink)
    , m_stop(stop) {}

void ImageDownload::prepare() {
    // The frame is built only to see whether the speed has one; the one that is sent is built in
    // try_change_baud_speed.
    if (!BootFrames::baudRateFrame(m_request.upgradeBaud))
        throw Failure(unsupportedSpeedText(m_request.upgradeBaud));
    checkRequest();
    m_image = FirmwareImage::load(m_request.imageFile);
    m_sink.reportProgress(0);
}

qint32 ImageDownload::lineBaud() const {
    return BootLink::SyncBaud;
}

Worker::Outcome LiveDownload::run(SerialLine& line) {
    BootLink link(line, m_request.portName, m_limits, m_sink, m_stop);
    diagnostic(QStringLiteral("Write flash   ..."));
    bool transferred = false;
    if (m_request.options.resetBefore) {
        ResetSync(link).sync_Reset();
        // write_img tests the secure boot, then makes the same speed switch and transfer as the
        // other branch, which has no such test.
        transferred =
            FlashSteps(link).write_img(m_request.upgradeBaud, m_request.imageFile, m_image);
    } else {
        link.sync_W800();
        link.try_change_baud_speed(m_request.upgradeBaud);
        transferred = link.loadfirmware(m_request.imageFile, m_image);
    }
    // False from the transfer gives TransferFailed; timeouts and port failures leave as a Failure
    // instead.
    return transferred ? Worker::Outcome::Success : Worker::Outcome::TransferFailed;
}

std::unique_ptr<Procedure> chooseDownload(DownloadRequest request, const ProcedureLimits& limits,
                                          ProcedureSink& sink, const StopSignal& stop) {
    // The name is read before the request is moved from; "A.FLS" also picks the full flash.
    if (request.imageFile.endsWith(QLatin1String(".fls"), Qt::CaseInsensitive))
        return std::make_unique<FullFlash>(std::move(request), limits, sink, stop);
    return std::make_unique<LiveDownload>(std::move(request), limits, sink, stop);
}
