#pragma once

#include <QString>

// A name from outside (a port's path) as it may be printed: control characters, which a
// terminal would act on, become "\xNN".
QString printableName(const QString& name);
