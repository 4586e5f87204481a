/*
 * Maps failure causes to their stored codes and back, and builds the outcome of a failed
 * procedure. Both directions scan the same table, so a code written from a cause reads back as
 * that cause while the codes stay distinct.
 */
#include "values/Outcome.h"

#include <array>
#include <utility>

namespace {
// Changing a text here orphans the rows already stored with it: fromCode then finds no cause for
// them.
constexpr std::array<std::pair<FailureCause, const char*>, 18> kCodes{{
    {FailureCause::RequestRefused, "request-refused"},
    {FailureCause::PortBusy, "port-busy"},
    {FailureCause::PortUnreachable, "port-unreachable"},
    {FailureCause::ServerNoAnswer, "server-no-answer"},
    {FailureCause::ServerNotRfc2217, "server-not-rfc2217"},
    {FailureCause::SyncTimeout, "sync-timeout"},
    {FailureCause::SwitchFailed, "switch-failed"},
    {FailureCause::TransferRefused, "transfer-refused"},
    {FailureCause::TransferCancelled, "transfer-cancelled"},
    {FailureCause::LineLost, "line-lost"},
    {FailureCause::LineSilent, "line-silent"},
    {FailureCause::NoAnswer, "no-answer"},
    {FailureCause::EraseFailed, "erase-failed"},
    {FailureCause::SecureBootStuck, "secure-boot-stuck"},
    {FailureCause::SecureBootMissing, "secure-boot-missing"},
    {FailureCause::GainNotWritten, "gain-not-written"},
    {FailureCause::NotBooted, "not-booted"},
    {FailureCause::Interrupted, "interrupted"},
}};
} // namespace

QString FailureCauses::code(FailureCause cause) {
    for (const auto& [value, code] : kCodes) {
        if (value == cause)
            return QString::fromLatin1(code);
    }
    return {};
}

std::optional<FailureCause> FailureCauses::fromCode(const QString& code) {
    for (const auto& [value, text] : kCodes) {
        // The match is exact, case included: "Sync-Timeout" gives nothing.
        if (code == QLatin1String(text))
            return value;
    }
    return std::nullopt;
}

Outcome Outcome::failed(FailureCause cause, const QString& text, std::optional<int> refusedBlock) {
    Outcome outcome;
    outcome.m_cause = cause;
    // Trimmed because a failure's text may end in a line break, as the ones FirmwareImage raises
    // do.
    outcome.m_text = text.trimmed();
    outcome.m_refusedBlock = refusedBlock;
    return outcome;
}

// A line that fell silent mid-transfer is still open: what follows may restart the chip, which
// may sit in its bootloader or be stuck there.
bool Outcome::chipAnswered() const {
    // No cause means success and counts as answered; testing that first also keeps the empty
    // optional from being read. NoAnswer and LineLost are among the causes that give false.
    return !m_cause || *m_cause == FailureCause::TransferRefused ||
           *m_cause == FailureCause::TransferCancelled || *m_cause == FailureCause::LineSilent ||
           *m_cause == FailureCause::GainNotWritten;
}
