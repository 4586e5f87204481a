#pragma once

#include "link/BootloaderLink.h"

#include <functional>

// The speed switch and the transfer at the asked speed and, when the fallback is on, again at
// each slower speed down to 115200 after a restart into the bootloader. Only a chip that can
// be restarted without hands (the soft reset) may have the fallback on.
class SpeedFallback {
public:
    // One try at a speed: its outcome, or a Failure.
    using Attempt = std::function<Outcome(UpgradeSpeed)>;

    SpeedFallback(BootloaderLink& link, bool enabled);

    // The last try's outcome; its Failure passes through.
    Outcome run(UpgradeSpeed first, const Attempt& attempt);

private:
    bool attemptSurviving(UpgradeSpeed speed, const Attempt& attempt);
    void restartAt(UpgradeSpeed next);

    BootloaderLink& m_link;
    bool m_enabled;
};
