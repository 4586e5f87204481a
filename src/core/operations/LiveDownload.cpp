/*
 * Gets the image ready before the link is used, asks whether the board already holds it, and lets
 * SpeedFallback run the write attempts. prepare() must come before run(), which sends the bytes it
 * stored. A board found already flashed ends as a success with no image sent.
 */
#include "operations/LiveDownload.h"

#include "Diagnostics.h"
#include "link/BootloaderEntry.h"
#include "operations/FlashSteps.h"
#include "operations/SpeedFallback.h"
#include "values/FirmwareImage.h"

ImageDownload::ImageDownload(DownloadRequest request)
    : m_request(std::move(request)) {}

void ImageDownload::prepare(ProcedureSink& sink) {
    checkRequest();
    m_image =
        m_request.image.isEmpty() ? FirmwareImage::load(m_request.imageFile) : m_request.image;
    sink.reportProgress(0);
}

bool ImageDownload::alreadyFlashed(BootloaderLink& link,
                                   const std::optional<MacReply>& reply) const {
    const auto& ask = m_request.options.alreadyFlashed;
    // With no question set, no reply or no address in it, the download simply goes ahead.
    if (!ask || !reply || !reply->mac)
        return false;
    const bool flashed = ask(*reply->mac, link.stopSignal());
    // A question cut short by the stop knows nothing: the board is neither skipped nor flashed.
    link.failIfStopped();
    if (!flashed)
        return false;
    link.facts().alreadyFlashed = true;
    diagnostic(QStringLiteral("already flashed with this image: left as it is"));
    return true;
}

Outcome LiveDownload::run(BootloaderLink& link) {
    diagnostic(QStringLiteral("Write flash   ..."));
    const bool restartable = m_request.options.resetBefore;
    SpeedFallback::Attempt attempt;
    if (restartable) {
        if (alreadyFlashed(link, BootloaderEntry::enter(link, BootloaderEntry::Way::SoftReset)))
            return {};
        attempt = [&](UpgradeSpeed speed) {
            return FlashSteps(link).writeImageIntoSecureBoot(speed, m_request.imageFile, m_image);
        };
    } else {
        BootloaderEntry::enter(link, BootloaderEntry::Way::AlreadyIn);
        if (alreadyFlashed(link, readMacWhenAsked(link)))
            return {};
        attempt = [&](UpgradeSpeed speed) {
            link.switchSpeed(speed);
            return link.sendImage(m_request.imageFile, m_image);
        };
    }
    // A retry restarts the chip by soft reset, so it needs resetBefore: with fallback set but
    // resetBefore not, there is one try at the requested speed.
    return SpeedFallback(link, restartable && m_request.options.fallback)
        .run(m_request.speed, attempt);
}

std::optional<MacReply> LiveDownload::readMacWhenAsked(BootloaderLink& link) const {
    // Having no reply here also means alreadyFlashed() never asks its question, so the image is
    // written.
    if (!m_request.options.readMac)
        return std::nullopt;
    const MacReply reply = link.readMac();
    diagnostic(reply.answered() ? reply.line : QStringLiteral("no answer to the MAC read"));
    return reply;
}
