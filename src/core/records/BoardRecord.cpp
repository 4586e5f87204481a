/*
 * Turns outcomes into their stored names and back through one table, and derives from a record
 * what others need of it: whether it can be kept, which board it belongs to and how its failure
 * reads. MACs are compared in one form, the one normalizedMac() makes.
 */
#include "records/BoardRecord.h"

#include <QRegularExpression>
#include <QUuid>
#include <array>
#include <tuple>
#include <utility>

namespace {
// An outcome missing here gets an empty name and cannot be read back.
constexpr std::array<std::pair<BoardOutcome, const char*>, 5> kOutcomeNames{{
    {BoardOutcome::Success, "success"},
    {BoardOutcome::Failed, "failed"},
    {BoardOutcome::Interrupted, "interrupted"},
    {BoardOutcome::NotBooted, "not-booted"},
    {BoardOutcome::Skipped, "skipped"},
}};

// The tuple holds references into the record and serves equality; a new field left out of it would
// be ignored when records are compared.
auto fields(const BoardRecord& r) {
    return std::tie(r.id, r.attemptKey, r.station, r.operatorName, r.lot, r.port, r.adapter, r.mac,
                    r.macReply, r.stage, r.image, r.imageSize, r.imageSha256, r.gainBefore,
                    r.gainAfter, r.speed, r.tries, r.startedAt, r.endedAt, r.seconds, r.outcome,
                    r.error, r.toolVersion);
}
} // namespace

QString outcomeName(BoardOutcome outcome) {
    for (const auto& [value, name] : kOutcomeNames) {
        if (value == outcome)
            return QString::fromLatin1(name);
    }
    return {};
}

std::optional<BoardOutcome> outcomeFromName(const QString& name) {
    for (const auto& [value, text] : kOutcomeNames) {
        if (name == QLatin1String(text))
            return value;
    }
    return std::nullopt;
}

QString BoardRecord::newAttemptKey() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString BoardRecord::problem() const {
    if (attemptKey.isEmpty())
        return QStringLiteral("a board record without an attempt key");
    // The MAC must already be in its normal form: a lower-case one differs from its normalized
    // text, and a malformed one normalizes to nothing, so both are refused.
    if (mac && normalizedMac(*mac) != mac)
        return QStringLiteral("MAC '%1' is not 12 upper-case hex digits").arg(*mac);
    if (!startedAt.isValid() || !endedAt.isValid())
        return QStringLiteral("a board record without its start or end time");
    return {};
}

QString BoardRecord::boardKey() const {
    // Without a MAC each attempt is a board of its own; the prefix keeps such a key from looking
    // like a MAC.
    return mac ? *mac : QStringLiteral("attempt ") + attemptKey;
}

QString BoardRecord::failureCause() const {
    const QString name = outcomeName(outcome);
    return stage ? QStringLiteral("%1 at %2").arg(name, *stage) : name;
}

bool operator==(const BoardRecord& a, const BoardRecord& b) {
    return fields(a) == fields(b);
}

std::optional<QString> normalizedMac(const QString& text) {
    static const QRegularExpression hex(QStringLiteral("^[0-9A-F]{12}$"));
    // "a4:cf:12:05:9b:7e" becomes "A4CF12059B7E"; eleven digits give nothing.
    QString mac = text.toUpper();
    mac.remove(':').remove('-');
    return hex.match(mac).hasMatch() ? std::optional<QString>(mac) : std::nullopt;
}
