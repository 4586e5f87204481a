#pragma once

#include "link/SerialLine.h"

// Makes the line a port name asks for: a local serial device, or a port on another machine
// (rfc2217://, socket://). A malformed URL raises Failure naming it.
SerialLineFactory portLineFactory();
