#pragma once

#include "values/GainTable.h"
#include "values/MacReply.h"
#include "values/Outcome.h"
#include "values/UpgradeSpeed.h"

#include <QMetaType>
#include <QString>
#include <optional>

// What one procedure learned about the chip and how it went: filled by the procedure as it
// goes and reported once at its end, so that a new fact is one field carried end to end.
struct ChipFacts {
    std::optional<MacReply> macReply; // the first MAC read
    // The stage the chip was found in before anything was written; nothing when not asked.
    std::optional<ChipStage> stage;
    std::optional<GainTable> gainBefore;
    std::optional<GainTable> gainAfter;
    std::optional<UpgradeSpeed> speed; // the speed the image went at
    int tries = 0;                     // transfers started, one per speed tried
    qint64 imageSize = 0;
    qint64 bytesAcknowledged = 0;
    double transferSeconds = 0; // first to last acknowledged block
    // Its MAC already holds this image by the ledger: nothing was written.
    bool alreadyFlashed = false;
    Outcome outcome;

    bool succeeded() const { return outcome.succeeded(); }
    // The first MAC read, remembered with the stage it shows: no answer, or one without "MAC",
    // is the ROM stage.
    void noteFirstMacRead(const MacReply& reply) {
        if (macReply)
            return;
        macReply = reply;
        stage = reply.stage();
    }
};

Q_DECLARE_METATYPE(ChipFacts)
