#include "operations/SpeedFallback.h"

#include "link/BootloaderEntry.h"

SpeedFallback::SpeedFallback(BootloaderLink& link, bool enabled)
    : m_link(link)
    , m_enabled(enabled) {}

Outcome SpeedFallback::run(UpgradeSpeed first, const Attempt& attempt) {
    UpgradeSpeed speed = first;
    for (;;) {
        ++m_link.facts().tries;
        const std::optional<UpgradeSpeed> next =
            m_enabled ? UpgradeSpeeds::slower(speed) : std::nullopt;
        // The last try fails as a download without the fallback does.
        if (!next)
            return attempt(speed);
        if (attemptSurviving(speed, attempt))
            return {};
        restartAt(*next);
        speed = *next;
    }
}

bool SpeedFallback::attemptSurviving(UpgradeSpeed speed, const Attempt& attempt) {
    try {
        if (attempt(speed).succeeded())
            return true;
    } catch (const Failure& failure) {
        if (m_link.stopped())
            throw;
        m_link.sink().say(failure.text(), false, failure.text().trimmed() + QStringLiteral("\r\n"));
    }
    return false;
}

// A chip that failed at a speed may sit in its bootloader at that speed or restart on its
// own: the soft reset at the bootloader's speed brings it back either way.
void SpeedFallback::restartAt(UpgradeSpeed next) {
    m_link.sink().say(QStringLiteral("Retry at %1 baud ...").arg(UpgradeSpeeds::text(next)),
                      QStringLiteral("\r\n"));
    SerialLine& line = m_link.line();
    line.close();
    line.setBaudRate(BootloaderLink::SyncBaud);
    line.open();
    BootloaderEntry::enter(m_link, BootloaderEntry::Way::SoftReset);
}
