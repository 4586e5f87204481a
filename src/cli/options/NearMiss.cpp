/*
 * Picks from a list of known words the one nearest to a mistyped word, by counting single-letter
 * edits, and gives nothing when none is near enough. Letters are compared case-sensitively.
 */
#include "options/NearMiss.h"

#include <algorithm>
#include <vector>

namespace {
// Edits from one word to the other, a swap of two neighbours counting as one.
int distance(const QString& a, const QString& b) {
    const qsizetype rows = a.size() + 1;
    const qsizetype columns = b.size() + 1;
    // One flat table: at(i, j) holds the edits between the first i letters of a and the first j of
    // b. The extra row and column stand for the empty prefix.
    std::vector<int> d(size_t(rows * columns));
    const auto at = [&](qsizetype i, qsizetype j) -> int& {
        return d[size_t(i * columns + j)];
    };
    for (qsizetype i = 0; i < rows; ++i)
        at(i, 0) = int(i);
    for (qsizetype j = 0; j < columns; ++j)
        at(0, j) = int(j);
    for (qsizetype i = 1; i < rows; ++i) {
        for (qsizetype j = 1; j < columns; ++j) {
            const int change = a.at(i - 1) == b.at(j - 1) ? 0 : 1;
            at(i, j) = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + change});
            // Makes "falsh" one edit from "flash" where two changed letters would cost 2.
            if (i > 1 && j > 1 && a.at(i - 1) == b.at(j - 2) && a.at(i - 2) == b.at(j - 1))
                at(i, j) = std::min(at(i, j), at(i - 2, j - 2) + 1);
        }
    }
    return at(rows - 1, columns - 1);
}
} // namespace

std::optional<QString> NearMiss::closest(const QString& word, const QStringList& known) {
    const int allowed = word.size() < 5 ? 1 : 2;
    std::optional<QString> best;
    // Starting one above the limit lets a single comparison enforce both rules: with 2 allowed, a
    // distance of 3 is not below 3 and is passed over. On a tie the earlier word in the list
    // stays.
    int bestDistance = allowed + 1;
    for (const QString& candidate : known) {
        const int d = distance(word, candidate);
        if (d < bestDistance) {
            best = candidate;
            bestDistance = d;
        }
    }
    return best;
}
