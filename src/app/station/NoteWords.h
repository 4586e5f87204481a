#pragma once

#include "board/RecordNote.h"

#include <QString>

// A note of the run's records in the window's language. The words of whoever failed (the
// system, the ledger's server) are quoted as they came.
QString noteWords(const RecordNote& note);
