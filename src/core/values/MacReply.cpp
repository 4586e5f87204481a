#include "values/MacReply.h"

#include <QRegularExpression>

namespace {
// Six pairs of hex digits, with or without ':' or '-' between them.
std::optional<QString> addressIn(const QString& text) {
    static const QRegularExpression address(
        QStringLiteral("^(?:[0-9A-Fa-f]{2}[-:]?){5}[0-9A-Fa-f]{2}$"));
    if (!address.match(text).hasMatch())
        return std::nullopt;
    QString digits = text;
    digits.remove(QLatin1Char(':')).remove(QLatin1Char('-'));
    return digits.toUpper();
}
} // namespace

MacReply MacReply::parse(const QString& replyLine) {
    MacReply reply{replyLine, replyLine.trimmed(), std::nullopt};
    // The label ("MAC:", "ROM:") is letters before a colon; an address alone has none.
    static const QRegularExpression label(QStringLiteral("^[A-Za-z]+:\\s*"));
    reply.mac = addressIn(reply.line);
    if (!reply.mac) {
        QString unlabelled = reply.line;
        reply.mac = addressIn(unlabelled.remove(label));
    }
    return reply;
}

ChipStage MacReply::stage() const {
    return line.contains(QLatin1String("MAC")) ? ChipStage::SecureBoot : ChipStage::Rom;
}

QString stageName(ChipStage stage) {
    return stage == ChipStage::SecureBoot ? QStringLiteral("secure-boot") : QStringLiteral("rom");
}
