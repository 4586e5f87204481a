#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The known word a mistyped one was most likely meant as ("flsh" -> "flash"), for the usage
// error's "did you mean".
namespace NearMiss {
// The closest of `known` within a typo or two (a letter left out, added, changed or two letters
// swapped; one for a short word), or none.
std::optional<QString> closest(const QString& word, const QStringList& known);
} // namespace NearMiss
