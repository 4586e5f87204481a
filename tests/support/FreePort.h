#pragma once

// A TCP port on 127.0.0.1 that nothing listens on at the moment of asking; 0 when none is free.
int freeLoopbackPort();
// True once something listens on the port of 127.0.0.1 (read from the kernel's socket table,
// so nobody is connected to find out).
bool isListening(int port);
