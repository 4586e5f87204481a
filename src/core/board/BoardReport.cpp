/*
 * Turns a finished attempt into a BoardRecord, that record into a JSON line, and appends such
 * lines to a log. toRecord() is the one conversion: toJson() goes through it and the column table,
 * so both forms take their values from the same place. Empty optional texts become absent values
 * on the way, and absent values become JSON null. ReportLog needs a successful open() first;
 * without one, append() writes nothing and returns no note.
 */
#include "board/BoardReport.h"

#include "Version.h"
#include "board/AppendMode.h"
#include "board/BoardColumns.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
std::optional<QString> textOrNothing(const QString& text) {
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

std::optional<QString> hexOf(const std::optional<GainTable>& table) {
    return table ? std::optional(table->hex()) : std::nullopt;
}

// Null is asked for first, so that a null QVariant which still carries a type becomes JSON null
// and not that type's default, such as 0.
QJsonValue jsonOf(const QVariant& value) {
    return value.isNull() ? QJsonValue() : QJsonValue::fromVariant(value);
}
} // namespace

ImageInfo ImageInfo::describe(const QString& path, const QByteArray& content) {
    // Size and hash come from the bytes already in memory, so they describe the image as read even
    // if the file at the path changes later.
    return {QFileInfo(path).absoluteFilePath(), content.size(),
            QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()};
}

// Empty both when the board gave no reply and when its reply held no MAC; toRecord() turns either
// into an absent value.
QString BoardReport::mac() const {
    return facts.macReply ? facts.macReply->mac.value_or(QString()) : QString();
}

double BoardReport::seconds() const {
    return double(start.msecsTo(end)) / 1000;
}

std::optional<double> BoardReport::kbitPerSecond() const {
    constexpr double kShortestMeasured = 0.1;
    // This also keeps a zero duration out of the division below.
    if (facts.transferSeconds < kShortestMeasured)
        return std::nullopt;
    // Bytes to bits, then per second, then to thousands: 125000 bytes in 10 seconds give 125000 *
    // 8 / 10 / 1000 = 100.
    return double(facts.bytesAcknowledged) * 8 / facts.transferSeconds / 1000;
}

QString BoardReport::outcomeName() const {
    return ::outcomeName(outcome);
}

QByteArray BoardReport::toJson(const ImageInfo& image) const {
    const BoardRecord record = toRecord(image);
    QJsonObject object;
    for (const BoardColumn& column : BoardColumns::all()) {
        if (column.jsonKey)
            object.insert(QLatin1String(column.jsonKey), jsonOf(column.get(record)));
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

BoardRecord BoardReport::toRecord(const ImageInfo& image) const {
    BoardRecord record;
    record.attemptKey = attemptKey;
    record.station = labels.station;
    record.operatorName = textOrNothing(labels.operatorName);
    record.lot = textOrNothing(labels.lot);
    record.port = port;
    record.adapter = adapter;
    record.mac = textOrNothing(mac());
    if (facts.macReply)
        record.macReply = textOrNothing(facts.macReply->line);
    if (facts.stage)
        record.stage = stageName(*facts.stage);
    record.image = image.path;
    record.imageSize = image.size;
    record.imageSha256 = QString::fromLatin1(image.sha256);
    record.gainBefore = hexOf(facts.gainBefore);
    record.gainAfter = hexOf(facts.gainAfter);
    if (facts.speed)
        record.speed = UpgradeSpeeds::baud(*facts.speed);
    record.tries = facts.tries;
    record.startedAt = start.toUTC();
    record.endedAt = end.toUTC();
    record.seconds = seconds();
    record.outcome = outcome;
    record.error = textOrNothing(error);
    if (cause)
        record.cause = FailureCauses::code(*cause);
    record.toolVersion = QString::fromLatin1(kTarnwellVersion);
    return record;
}

std::optional<RecordNote> ReportLog::open(const QString& path) {
    // Set before anything else, because isStandardOutput() reads it.
    m_path = path;
    m_file = std::make_unique<QFile>();
    bool opened = false;
    if (isStandardOutput()) {
        opened = m_file->open(stdout, QIODevice::WriteOnly);
    } else {
        m_file->setFileName(path);
        opened = m_file->open(appendModeFor(path));
    }
    if (opened)
        return std::nullopt;
    // The error text is copied before the file object goes; the reset then makes isOpen() false
    // again.
    const RecordNote refused{RecordNote::Kind::ReportNotOpened, {}, path, 0, m_file->errorString()};
    m_file.reset();
    return refused;
}

std::optional<RecordNote> ReportLog::append(const BoardReport& report, const ImageInfo& image) {
    if (!m_file)
        return std::nullopt;
    // QFile keeps its last error until told otherwise, so one from an earlier line is cleared
    // before this write.
    m_file->unsetError();
    const QByteArray line = report.toJson(image) + '\n';
    // A full disk shows only when the buffer goes out.
    if (m_file->write(line) == line.size() && m_file->flush())
        return std::nullopt;
    // Stays set for the life of the log: a later line that succeeds does not bring the lost one
    // back.
    m_lostLines = true;
    return RecordNote{RecordNote::Kind::ReportLineLost, report.port, m_path, 0,
                      m_file->errorString()};
}
