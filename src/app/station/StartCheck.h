#pragma once

#include "board/BoardReport.h"
#include "settings/StationSettings.h"

#include <QByteArray>
#include <QStringList>

// What Start found: everything that stops the production view's start, each named, all at once
// (the image, the ports, the speed, the ledger, the report), or else the image read once and
// hashed, as every board gets it.
struct StartCheck {
    QStringList problems;
    QByteArray imageContent;
    ImageInfo image;
};

// Reads the whole image and may wait for a name server: run it away from the window's thread.
// `settings` have their paths resolved.
StartCheck checkStart(const StationSettings& settings);
