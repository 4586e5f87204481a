#include "FullFlash.h"

#include "BootFrames.h"
#include "BootLink.h"
#include "Diagnostics.h"
#include "FirmwareImage.h"
#include "FlashSteps.h"
#include "ResetSync.h"

using namespace std::chrono_literals;

namespace {
constexpr qint32 kSyncBaud = 115200;
} // namespace

FullFlash::FullFlash(DownloadRequest request, ProcedureLimits limits, ProcedureSink& sink,
                     const StopSignal& stop)
    : m_request(std::move(request))
    , m_limits(limits)
    , m_sink(sink)
    , m_stop(stop) {}

void FullFlash::prepare() {
    if (!BootFrames::baudRateFrame(m_request.upgradeBaud))
        throw Failure(unsupportedSpeedText(m_request.upgradeBaud));
    if (!m_request.options.keepGain) {
        try {
            BootFrames::gainWriteFrameHex(m_request.gain);
        } catch (const Failure& failure) {
            throw Failure(QStringLiteral("The gain table is malformed, nothing was written: ") +
                          failure.text());
        }
    }
    m_image = FirmwareImage::load(m_request.imageFile);
    m_sink.reportProgress(0);
}

qint32 FullFlash::lineBaud() const {
    return kSyncBaud;
}

Worker::Outcome FullFlash::run(SerialLine& line) {
    BootLink link(line, m_request.portName, m_limits, m_sink, m_stop);
    diagnostic(QStringLiteral("Write flash   ..."));
    const QString mac = ResetSync(link).sync_Reset();
    FlashSteps steps(link);
    const QString oldGain = steps.getGain();
    if (!m_request.options.keepGain)
        steps.backUpAndSetGain(m_request.gain, mac, oldGain, m_request.options.gainBackupPath);
    link.pauseFor(100ms);
    if (m_request.options.eraseFlash) {
        steps.erase_flash();
        diagnostic(QStringLiteral("erase flash"));
    }
    return steps.write_flash(m_request.upgradeBaud, m_request.imageFile, m_image)
               ? Worker::Outcome::Success
               : Worker::Outcome::TransferFailed;
}
