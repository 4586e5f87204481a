#include "GainBackup.h"

#include "Failure.h"

#include <QDateTime>
#include <QFile>
#include <QStringList>

void GainBackup::append(const QString& path, const QString& macLine, const QString& gainLine) {
    QFile file(path);
    const QString line = QDateTime::currentDateTime().toString(Qt::ISODate) + QLatin1Char('\t') +
                         macLine.trimmed() + QLatin1Char('\t') + gainLine.trimmed() +
                         QLatin1Char('\n');
    // A full disk shows only when the buffer goes out.
    if (!file.open(QIODevice::Append | QIODevice::Text) || file.write(line.toUtf8()) < 0 ||
        !file.flush())
        throw Failure(QStringLiteral("Cannot append the gain backup to %1: %2")
                          .arg(path, file.errorString()));
}

GainTable GainBackup::latestFor(const QString& path, const QString& macLine) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw Failure(
            QStringLiteral("Cannot read the gain backup %1: %2").arg(path, file.errorString()));
    std::optional<GainTable> latest;
    while (!file.atEnd()) {
        const QStringList fields = QString::fromUtf8(file.readLine()).trimmed().split('\t');
        if (fields.size() == 3 && fields.at(1) == macLine.trimmed())
            latest = GainTable::fromReply(fields.at(2));
    }
    if (!latest)
        throw Failure(QStringLiteral("The gain backup %1 holds no table for the chip '%2'")
                          .arg(path, macLine.trimmed()));
    return *latest;
}
