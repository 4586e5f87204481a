// A plain TCP relay on 127.0.0.1 as a process of its own, so that a test can freeze it with
// SIGSTOP: the connection stays open and the server behind it seems to stop answering.
// Usage: tarnwell-test-relay TARGET-PORT; prints the port it listens on, then relays until killed.
#include "DelayRelay.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv) {
    const int target = argc == 2 ? std::atoi(argv[1]) : 0;
    if (target <= 0 || target > 65535) {
        std::fputs("usage: tarnwell-test-relay TARGET-PORT\n", stderr);
        return 2;
    }
    DelayRelay relay(target, std::chrono::microseconds(0));
    if (relay.port() == 0) {
        std::fputs("cannot listen on 127.0.0.1\n", stderr);
        return 1;
    }
    std::printf("%d\n", relay.port());
    std::fflush(stdout);
    sigset_t none;
    sigemptyset(&none);
    while (true)
        ::sigsuspend(&none);
}
