#include "operations/GainBackup.h"

#include "values/Failure.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {
// The address's 12 hex digits; a reply without one is known by its whole line.
QString chipKey(const QString& macField) {
    const MacReply reply = MacReply::parse(macField);
    return reply.mac.value_or(reply.line);
}

// An entry is a few hundred bytes; a longer line is no entry and is read past in pieces, so a
// file without line ends takes no more memory than this.
constexpr qint64 kMaxLineBytes = 4096;

// The next line, or nothing when it is longer than kMaxLineBytes.
std::optional<QByteArray> readCappedLine(QFile& file) {
    QByteArray line = file.readLine(kMaxLineBytes);
    if (line.endsWith('\n') || file.atEnd())
        return line;
    while (!file.atEnd() && !file.readLine(kMaxLineBytes).endsWith('\n')) {
    }
    return std::nullopt;
}

// One pass over the file: the chip's numbered entry, how many it has, the lines that are none.
struct Scan {
    std::optional<GainBackup::Entry> entry;
    int found = 0;
    GainBackup::Skipped skipped;
};

Scan scan(QFile& file, const QString& key, int number) {
    Scan result;
    for (int lineNumber = 1; !file.atEnd(); ++lineNumber) {
        const std::optional<QByteArray> line = readCappedLine(file);
        if (line && line->trimmed().isEmpty())
            continue;
        const QStringList fields =
            line ? QString::fromUtf8(*line).trimmed().split('\t') : QStringList();
        const std::optional<GainTable> table =
            fields.size() == 3 ? GainTable::fromReply(fields.at(2)) : std::nullopt;
        if (!table)
            result.skipped.add(lineNumber);
        else if (chipKey(fields.at(1)) == key && ++result.found == number)
            result.entry = GainBackup::Entry{fields.at(0), *table, {}};
    }
    return result;
}
} // namespace

void GainBackup::append(const QString& path, const MacReply& mac, const QString& gainLine) {
    QFile file(path);
    const QString line = QDateTime::currentDateTime().toString(Qt::ISODate) + QLatin1Char('\t') +
                         chipKey(mac.line) + QLatin1Char('\t') + gainLine.trimmed() +
                         QLatin1Char('\n');
    // A full disk shows only when the buffer goes out.
    if (!file.open(QIODevice::Append | QIODevice::Text) || file.write(line.toUtf8()) < 0 ||
        !file.flush())
        throw Failure(QStringLiteral("Cannot append the gain backup to %1: %2")
                          .arg(path, file.errorString()));
}

void GainBackup::requireReadable(const QString& path) {
    const QFileInfo info(path);
    QFile file(path);
    // Checked before the open, which would wait for a writer to a FIFO.
    const QString problem = !info.exists()                    ? QStringLiteral("no such file")
                            : !info.isFile()                  ? QStringLiteral("not a regular file")
                            : !file.open(QIODevice::ReadOnly) ? file.errorString()
                                                              : QString();
    if (!problem.isEmpty())
        throw Failure(QStringLiteral("Cannot read the gain backup %1: %2").arg(path, problem));
}

void GainBackup::Skipped::add(int line) {
    if (first.size() < kNamed)
        first.append(line);
    ++count;
}

QString GainBackup::Skipped::text() const {
    QStringList numbers;
    for (const int line : first)
        numbers.append(QString::number(line));
    QString shown = numbers.join(QStringLiteral(", "));
    if (count > first.size())
        shown += QStringLiteral(", ... (%1 in all)").arg(count);
    return shown;
}

GainBackup::Entry GainBackup::entryFor(const QString& path, const MacReply& mac, int number) {
    requireReadable(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw Failure(
            QStringLiteral("Cannot read the gain backup %1: %2").arg(path, file.errorString()));
    Scan result = scan(file, chipKey(mac.line), number);
    if (result.entry) {
        result.entry->skipped = result.skipped;
        return *result.entry;
    }
    const QString skipped =
        result.skipped.count == 0
            ? QString()
            : QStringLiteral(" (lines that are no entry: %1)").arg(result.skipped.text());
    if (result.found == 0)
        throw Failure(QStringLiteral("The gain backup %1 holds no table for the chip '%2'%3")
                          .arg(path, mac.line, skipped));
    throw Failure(QStringLiteral("The gain backup %1 holds %2 tables for the chip '%3', not %4%5")
                      .arg(path)
                      .arg(result.found)
                      .arg(mac.line)
                      .arg(number)
                      .arg(skipped));
}
