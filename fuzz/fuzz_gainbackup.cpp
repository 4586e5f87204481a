// The gain backup reader: whatever the file holds, it gives a whole table for the chip asked
// about or a Failure; a table it gives, backed up again, reads back the same.
#include "FuzzCheck.h"
#include "operations/GainBackup.h"
#include "values/Failure.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

constexpr qsizetype kTableDigits = 168;

bool writeBackup(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

// A line as the chip could send it: nothing that ends a line or a field.
bool isOneField(const QString& text) {
    return !text.contains(QLatin1Char('\t')) && !text.contains(QLatin1Char('\n')) &&
           !text.contains(QLatin1Char('\r'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    const QByteArray input = fuzzInput(data, size);
    // The first line names the chip, the rest is the file.
    const qsizetype end = input.indexOf('\n');
    const MacReply mac =
        MacReply::parse(QString::fromUtf8(input.left(end < 0 ? input.size() : end)));
    const QString path = dir.filePath(QStringLiteral("backup.txt"));
    require(writeBackup(path, end < 0 ? QByteArray() : input.mid(end + 1)), "file written");

    QString table;
    try {
        table = GainBackup::entryFor(path, mac).table.hex();
    } catch (const Failure& failure) {
        require(!failure.text().isEmpty(), "a refusal says why", input);
        return 0;
    }
    require(table.size() == kTableDigits, "a whole table", input);
    if (!isOneField(mac.line))
        return 0;
    const QString again = dir.filePath(QStringLiteral("again.txt"));
    QFile::remove(again);
    GainBackup::append(again, mac, QStringLiteral("G:") + table);
    require(GainBackup::entryFor(again, mac).table.hex() == table,
            "backed up again, the same table", input);
    return 0;
}
