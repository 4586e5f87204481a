/*
 * Keeps gain tables in a text file, one line each with time, chip and gain line parted by tabs.
 * append() adds a line at the end, and entryFor() reads from the top to find a chip's table by its
 * number, oldest line first. Both know a chip by chipKey(), so they agree on which lines are its
 * own.
 */
#include "GainBackup.h"

#include "Failure.h"

#include <QDateTime>
#include <QFile>
#include <QStringList>

namespace {
// The address's 12 hex digits; a reply without one is known by its whole line.
QString chipKey(const QString& macField) {
    const MacReply reply = MacReply::parse(macField);
    return reply.mac.value_or(reply.line);
}
} // namespace

void GainBackup::append(const QString& path, const MacReply& mac, const QString& gainLine) {
    QFile file(path);
    // entryFor() takes only lines of exactly three fields, so the gain line must hold no tab;
    // trimming keeps its line break out.
    const QString line = QDateTime::currentDateTime().toString(Qt::ISODate) + QLatin1Char('\t') +
                         chipKey(mac.line) + QLatin1Char('\t') + gainLine.trimmed() +
                         QLatin1Char('\n');
    // A full disk shows only when the buffer goes out.
    if (!file.open(QIODevice::Append | QIODevice::Text) || file.write(line.toUtf8()) < 0 ||
        !file.flush())
        throw Failure(QStringLiteral("Cannot append the gain backup to %1: %2")
                          .arg(path, file.errorString()));
}

GainBackup::Entry GainBackup::entryFor(const QString& path, const MacReply& mac, int number) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw Failure(
            QStringLiteral("Cannot read the gain backup %1: %2").arg(path, file.errorString()));
    const QString key = chipKey(mac.line);
    int found = 0;
    while (!file.atEnd()) {
        const QStringList fields = QString::fromUtf8(file.readLine()).trimmed().split('\t');
        // The stored field goes through chipKey() as well, so a whole reply in the file matches a
        // bare address.
        if (fields.size() != 3 || chipKey(fields.at(1)) != key)
            continue;
        const std::optional<GainTable> table = GainTable::fromReply(fields.at(2));
        // Numbers start at 1, and unreadable tables are not counted: with three lines for a chip
        // and the second unreadable, number 2 is the third line.
        if (table && ++found == number)
            return {fields.at(0), *table};
    }
    if (found == 0)
        throw Failure(QStringLiteral("The gain backup %1 holds no table for the chip '%2'")
                          .arg(path, mac.line));
    throw Failure(QStringLiteral("The gain backup %1 holds %2 tables for the chip '%3', not %4")
                      .arg(path)
                      .arg(found)
                      .arg(mac.line)
                      .arg(number));
}
