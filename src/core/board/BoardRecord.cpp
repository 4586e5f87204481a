/*
 * Translates outcomes to their stored words and back, checks and compares records, and brings MACs
 * to one form. kOutcomeNames serves both directions and the list of words, so they cannot drift
 * apart. Equality walks BoardColumns::all() instead of naming fields, so a column added there is
 * compared too.
 */
#include "board/BoardRecord.h"

#include "board/BoardColumns.h"

#include <QRegularExpression>
#include <QUuid>
#include <array>
#include <utility>

namespace {
// An outcome without a row here gets a null string from outcomeName() and cannot be read back; the
// array size grows with the rows.
constexpr std::array<std::pair<BoardOutcome, const char*>, 5> kOutcomeNames{{
    {BoardOutcome::Success, "success"},
    {BoardOutcome::Failed, "failed"},
    {BoardOutcome::Interrupted, "interrupted"},
    {BoardOutcome::NotBooted, "not-booted"},
    {BoardOutcome::Skipped, "skipped"},
}};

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

QStringList outcomeNames() {
    QStringList names;
    for (const auto& entry : kOutcomeNames)
        names << QString::fromLatin1(entry.second);
    return names;
}

QString BoardRecord::newAttemptKey() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString BoardRecord::problem() const {
    if (attemptKey.isEmpty())
        return QStringLiteral("a board record without an attempt key");
    // Normalizing has to give the MAC back unchanged: "aa:bb:cc:dd:ee:ff" comes back as
    // "AABBCCDDEEFF" and is refused, and text that is no MAC gives nothing, which differs as well.
    if (mac && normalizedMac(*mac) != mac)
        return QStringLiteral("MAC '%1' is not 12 upper-case hex digits").arg(*mac);
    if (!startedAt.isValid() || !endedAt.isValid())
        return QStringLiteral("a board record without its start or end time");
    return {};
}

QString BoardRecord::boardKey() const {
    // The prefix keeps an attempt key from ever equalling a MAC.
    return mac ? *mac : QStringLiteral("attempt ") + attemptKey;
}

QString BoardRecord::failureCause() const {
    if (cause)
        return *cause;
    const QString name = outcomeName(outcome);
    return stage ? QStringLiteral("%1 at %2").arg(name, *stage) : name;
}

bool operator==(const BoardRecord& a, const BoardRecord& b) {
    // The id counts too, so a record not yet stored differs from the same one read back.
    if (a.id != b.id)
        return false;
    for (const BoardColumn& column : BoardColumns::all()) {
        const QVariant left = column.get(a);
        const QVariant right = column.get(b);
        // A null text equals an empty one as a QVariant; as a fact it is not.
        if (left.isNull() != right.isNull() || left != right)
            return false;
    }
    return true;
}

std::optional<QString> normalizedMac(const QString& text) {
    static const QRegularExpression hex(QStringLiteral("^[0-9A-F]{12}$"));
    // Upper case comes first because the pattern takes no other; separators go wherever they
    // stand, so "aa-bb:ccddeeff" passes.
    QString mac = text.toUpper();
    mac.remove(':').remove('-');
    return hex.match(mac).hasMatch() ? std::optional<QString>(mac) : std::nullopt;
}
