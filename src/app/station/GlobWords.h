#pragma once

#include "production/PortWatcher.h"

#include <QString>

// What keeps a port glob from naming ports, in the window's language.
QString globWords(PortWatcher::GlobProblem problem, const QString& glob);
