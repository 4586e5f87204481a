#pragma once

#include <QString>

// A name or text from outside (a port's path, a ledger's text) as it may be printed: control
// characters, which a terminal would act on, become "\xNN".
QString printableName(const QString& name);
