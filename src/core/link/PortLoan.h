#pragma once

#include "link/DeviceNode.h"
#include "link/StopSignal.h"

#include <QString>
#include <chrono>
#include <memory>

// The borrower's side of a loan (see PortLender): asks the console that holds a port to lend
// it and keeps the connection while the port is borrowed; the port goes back when the loan
// ends, also when the borrower dies. Blocking, for the thread that owns the port.
class PortLoan {
public:
    // The port lent, or none: nobody lends it (no console, or one that does not lend), the
    // lender refused, or did not answer within `wait`.
    static std::unique_ptr<PortLoan> ask(const DeviceNode& node, const StopSignal& stop,
                                         std::chrono::milliseconds wait);
    ~PortLoan();
    PortLoan(const PortLoan&) = delete;
    PortLoan& operator=(const PortLoan&) = delete;

    // "tarnwell-cli (pid 4242)"
    const QString& lender() const { return m_lender; }

private:
    PortLoan(int socket, QString lender)
        : m_socket(socket)
        , m_lender(std::move(lender)) {}

    int m_socket;
    QString m_lender;
};
