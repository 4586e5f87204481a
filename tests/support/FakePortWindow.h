#pragma once

#include "window/DeskWindow.h"

#include <memory>

// A window whose port list is `ports`, read afresh on each rescan: a test plugs and unplugs
// boards by changing the list.
inline std::unique_ptr<DeskWindow> makePluggableWindow(std::shared_ptr<const QStringList> ports) {
    WindowDependencies dependencies;
    dependencies.portFolder.clear(); // the fake list is rescanned on the timer
    dependencies.portLister = [ports = std::move(ports)] {
        return std::optional<QStringList>(*ports);
    };
    return std::make_unique<DeskWindow>(std::move(dependencies));
}

inline std::unique_ptr<DeskWindow> makeWindow(const QStringList& ports) {
    return makePluggableWindow(std::make_shared<const QStringList>(ports));
}
