#pragma once

#include "link/DeviceNode.h"

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <memory>

// The console's side of a loan. While it listens, another Tarnwell process of the same user
// may ask for the port through the device's lending place (see PortLoan for the other side):
//   borrower: "borrow\n"
//   lender:   "granted\n" once the port is closed, or "refused\n"
//   borrower: "returned\n", or it just closes the connection (also by dying)
// One loan at a time; anyone else is refused meanwhile. Lives in a thread with an event loop;
// the port itself is closed and opened again by its owner, on loanAsked() and loanEnded().
class PortLender : public QObject {
    Q_OBJECT
public:
    explicit PortLender(QObject* parent = nullptr);
    ~PortLender() override;

    // Listens for the port (the one a lock is held on now); a lender gone without a word left
    // its socket behind, which is replaced. False where no lending place can be had.
    bool listen(const DeviceNode& node);
    void stopListening();
    // The port is closed: the borrower may open it.
    void grant();
    // The port cannot be lent now.
    void refuse();

signals:
    // `borrower` names the process: "tarnwell-cli (pid 4242)".
    void loanAsked(const QString& borrower);
    // The borrower returned the port, or is gone: the owner may open it again.
    void loanEnded();

private:
    void onConnection();
    void onBorrowerReadable();
    void endLoan();
    void dropBorrower();

    int m_listener = -1;
    QString m_path;
    std::unique_ptr<QSocketNotifier> m_listenerNotifier;
    int m_borrower = -1;
    std::unique_ptr<QSocketNotifier> m_borrowerNotifier;
    QByteArray m_request;
    bool m_asked = false; // the borrower's request was passed on
};
