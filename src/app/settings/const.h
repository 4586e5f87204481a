#pragma once

#include <QString>

// The settings file: a relative name, so that it lies in the working directory.
inline const QString config = QStringLiteral("w800.ini");
