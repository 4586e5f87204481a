#pragma once

#include <atomic>
#include <chrono>
#include <thread>

// A TCP relay on 127.0.0.1 that holds every chunk it reads for a fixed time before passing it
// on, in each direction: a slow network where the machine has no netem. One client at a time.
class DelayRelay {
public:
    DelayRelay(int targetPort, std::chrono::microseconds hold);
    ~DelayRelay();
    DelayRelay(const DelayRelay&) = delete;
    DelayRelay& operator=(const DelayRelay&) = delete;

    // The port clients connect to; 0 when the relay could not listen.
    int port() const { return m_port; }
    // How late, on average, chunks left after their hold was over, and how many there were:
    // the relay's own share of any delay beyond the hold.
    std::chrono::microseconds meanLateness() const;
    long long chunks() const { return m_chunks; }

private:
    void serve();
    void relay(int client, int server);

    int m_targetPort;
    std::chrono::microseconds m_hold;
    int m_listener = -1;
    int m_port = 0;
    int m_stopPipe[2] = {-1, -1};
    std::thread m_thread;
    std::atomic<long long> m_chunks{0};
    std::atomic<long long> m_lateMicroseconds{0};
};
