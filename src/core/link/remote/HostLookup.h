#pragma once

#include "values/PortName.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <netdb.h>

// The addresses of a host, looked up with a bound on the wait: the system's resolver may take
// far longer than a connect is allowed (a dead name server, a search list to walk). The lookup
// runs on a thread of its own, which a late answer still finds when the caller has gone.
class HostLookup {
public:
    // Raises Failure naming host and port when the name does not resolve within `timeout`, or
    // as soon as `interrupt` (when given) is raised.
    HostLookup(const PortName& where, std::chrono::milliseconds timeout,
               const std::atomic<bool>* interrupt);
    ~HostLookup();
    HostLookup(const HostLookup&) = delete;
    HostLookup& operator=(const HostLookup&) = delete;

    // The first of the addresses, linked through ai_next; never null.
    const addrinfo* addresses() const;

private:
    struct Pending;
    std::shared_ptr<Pending> m_pending;
};
