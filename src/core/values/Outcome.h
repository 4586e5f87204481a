#pragma once

#include <QMetaType>
#include <QString>
#include <optional>

// Why an attempt on a board failed: a short code that scripts and the ledger keep, stable
// across versions, beside the readable text.
enum class FailureCause {
    RequestRefused,    // the image or the request was refused before the port was touched
    PortBusy,          // the port could not be opened
    PortUnreachable,   // a remote port's server could not be connected to
    ServerNoAnswer,    // a remote port's server took the connection, then did not answer
    ServerNotRfc2217,  // it answered, not as RFC 2217: refused the COM-PORT option, broke framing
    SyncTimeout,       // no ready signal within the wait
    SwitchFailed,      // no ready signal after the speed switch
    TransferRefused,   // a block refused too often
    TransferCancelled, // the chip cancelled the transfer
    LineLost,          // the port vanished or failed to read or write
    LineSilent,        // the line fell silent mid-transfer: no answer to any try of a block
    NoAnswer,          // the chip did not answer a command it was sent
    EraseFailed,       // an erase did not end
    SecureBootStuck,   // the secure-boot stage stayed after its erase
    SecureBootMissing, // a live download after a reset found no secure-boot stage to write into
    GainNotWritten,    // the image was written, the gain table was not
    NotBooted,         // the expected console text did not come after the image
    Interrupted,       // the run was stopped
};

namespace FailureCauses {
// "sync-timeout", "transfer-refused", ...: the words stored and shown.
QString code(FailureCause cause);
std::optional<FailureCause> fromCode(const QString& code);
} // namespace FailureCauses

// How a procedure over the line ended: success, or a failure with its cause and its text.
class Outcome {
public:
    Outcome() = default; // success
    // `refusedBlock`: the block the chip refused to the end, when the transfer was given up on one.
    static Outcome failed(FailureCause cause, const QString& text,
                          std::optional<int> refusedBlock = std::nullopt);

    bool succeeded() const { return !m_cause; }
    std::optional<FailureCause> cause() const { return m_cause; }
    // Empty on success.
    const QString& text() const { return m_text; }
    std::optional<int> refusedBlock() const { return m_refusedBlock; }
    // The chip answered to the end (it refused or cancelled, or the image is in): it sits in
    // its bootloader, and what follows the procedure may restart it.
    bool chipAnswered() const;

    bool operator==(const Outcome& other) const {
        return m_cause == other.m_cause && m_text == other.m_text &&
               m_refusedBlock == other.m_refusedBlock;
    }

private:
    std::optional<FailureCause> m_cause;
    QString m_text;
    std::optional<int> m_refusedBlock;
};

Q_DECLARE_METATYPE(Outcome)
