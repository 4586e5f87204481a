#pragma once

#include "values/GainTable.h"
#include "values/MacReply.h"

#include <QList>
#include <QString>

// The chip's gain table kept aside before it is overwritten. One line per backup, appended:
// "<local date and time>\t<the MAC's 12 hex digits>\t<gain reply line>". Chips are told apart
// by their address alone, so the ROM's reply after a secure-boot erase finds the entries its
// "MAC:" reply made; lines that hold the whole reply line are read the same way.
namespace GainBackup {
// The lines of the file that are no entry, and were passed over.
struct Skipped {
    static constexpr int kNamed = 10;
    QList<int> first; // numbered from 1, at most kNamed of them
    int count = 0;

    void add(int line);
    // "2, 5", or "2, 5, ... (40 in all)".
    QString text() const;
};

struct Entry {
    QString date; // as written
    GainTable table;
    Skipped skipped;
};

// Raises Failure naming the file and why it could not be written.
void append(const QString& path, const MacReply& mac, const QString& gainLine);
// Raises Failure unless the path is a regular file that can be read.
void requireReadable(const QString& path);
// The chip's `number`th entry, counted from 1 at the oldest: the calibration as first backed
// up unless asked otherwise. Raises Failure when the file cannot be read or holds no such
// entry for the chip.
Entry entryFor(const QString& path, const MacReply& mac, int number = 1);
} // namespace GainBackup
