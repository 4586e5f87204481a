#pragma once

#include "settings/StationSettings.h"

#include <QStringList>

// Everything that stops the production view's start, each named, all at once: the image, the
// ports, the speed, the ledger (a folder that does not exist, a host that does not resolve)
// and the report. Empty when the station can start. `settings` have their paths resolved.
QStringList startProblems(const StationSettings& settings);
