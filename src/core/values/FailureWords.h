#pragma once

#include "values/Outcome.h"

#include <QString>
#include <optional>

// The languages the words of the system's own tables come in.
enum class Language { English, Chinese };

// What a failure's cause says to a line operator, in a few words, from one table for every
// place that shows it: the tiles, the records, the report and the command line. The ledger
// keeps the cause's code (FailureCauses).
namespace FailureWords {
// What is known beyond the cause.
struct Detail {
    std::optional<int> waitSeconds;  // how long the wait that ran out lasted
    std::optional<int> refusedBlock; // the block the chip refused to the end
};

QString of(FailureCause cause, Language language, const Detail& detail = {});
// The words of a cause's stored code; a text that is no code (a row from before causes were
// kept: "failed at rom") as it is.
QString ofCode(const QString& code, Language language);
} // namespace FailureWords
