#pragma once

#include <QString>

// The radio gain table the chip ships with, as the settings file holds it: 84 values written
// "0x74, 0x66, ..." (three runs of 28 bytes).
QString defaultGainText();
