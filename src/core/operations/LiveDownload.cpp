#include "LiveDownload.h"

#include "BootloaderEntry.h"
#include "Diagnostics.h"
#include "FirmwareImage.h"
#include "FlashSteps.h"
#include "FullFlash.h"

ImageDownload::ImageDownload(DownloadRequest request)
    : m_request(std::move(request)) {}

void ImageDownload::prepare(ProcedureSink& sink) {
    checkRequest();
    m_image = FirmwareImage::load(m_request.imageFile);
    sink.reportProgress(0);
}

bool ImageDownload::alreadyFlashed(BootloaderLink& link,
                                   const std::optional<MacReply>& reply) const {
    const auto& ask = m_request.options.alreadyFlashed;
    if (!ask || !reply || !reply->mac || !ask(*reply->mac))
        return false;
    link.facts().alreadyFlashed = true;
    diagnostic(QStringLiteral("already flashed with this image: left as it is"));
    return true;
}

Outcome LiveDownload::run(BootloaderLink& link) {
    diagnostic(QStringLiteral("Write flash   ..."));
    bool transferred = false;
    if (m_request.options.resetBefore) {
        if (alreadyFlashed(link, BootloaderEntry::enter(link, BootloaderEntry::Way::SoftReset)))
            return Outcome::Success;
        transferred = FlashSteps(link).writeImageIntoSecureBoot(m_request.speed,
                                                                m_request.imageFile, m_image);
    } else {
        BootloaderEntry::enter(link, BootloaderEntry::Way::AlreadyIn);
        link.switchSpeed(m_request.speed);
        transferred = link.sendImage(m_request.imageFile, m_image);
    }
    return transferred ? Outcome::Success : Outcome::TransferFailed;
}

std::shared_ptr<ImageDownload> chooseDownload(DownloadRequest request) {
    if (request.imageFile.endsWith(QLatin1String(".fls"), Qt::CaseInsensitive))
        return std::make_shared<FullFlash>(std::move(request));
    return std::make_shared<LiveDownload>(std::move(request));
}
