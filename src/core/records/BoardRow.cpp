/*
 * Maps a board record to a row of the boards table and back. One list of columns drives the SQL
 * text, the bound values, the reading and the text cells, so their positions agree. Each column
 * carries a getter and a setter made from a member pointer, and these pick the toVariant() or
 * fromVariant() overload for the field's type. Times travel as UTC text; the two database dialects
 * differ only in how that text is cast on the way in and formatted on the way out.
 */
#include "records/BoardRow.h"

#include "Failure.h"

#include <type_traits>
#include <vector>

namespace {
QVariant toVariant(const QString& text) {
    return text;
}
QVariant toVariant(const std::optional<QString>& text) {
    // A variant made from a type alone is null but still valid, so the column's type is kept for
    // binding. That is why texts() asks isNull() and not isValid().
    return text ? QVariant(*text) : QVariant(QMetaType::fromType<QString>());
}
QVariant toVariant(qint64 number) {
    return number;
}
QVariant toVariant(qint32 number) {
    return number;
}
QVariant toVariant(const std::optional<qint32>& number) {
    return number ? QVariant(*number) : QVariant(QMetaType::fromType<qint32>());
}
QVariant toVariant(double number) {
    return number;
}
QVariant toVariant(const QDateTime& time) {
    return BoardRow::timestampText(time);
}
QVariant toVariant(BoardOutcome outcome) {
    // Stored by name, so the order of the enumerators does not matter to rows already written.
    return outcomeName(outcome);
}

// An invalid variant stands for SQL NULL.
void fromVariant(const QVariant& value, QString& text) {
    // A plain field cannot hold NULL: it becomes an empty string here and 0 in the number
    // overloads. The optional overloads keep the difference.
    text = value.toString();
}
void fromVariant(const QVariant& value, std::optional<QString>& text) {
    text = value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
}
void fromVariant(const QVariant& value, qint64& number) {
    number = value.toLongLong();
}
void fromVariant(const QVariant& value, qint32& number) {
    number = value.toInt();
}
void fromVariant(const QVariant& value, std::optional<qint32>& number) {
    number = value.isValid() ? std::optional<qint32>(value.toInt()) : std::nullopt;
}
void fromVariant(const QVariant& value, double& number) {
    number = value.toDouble();
}
void fromVariant(const QVariant& value, QDateTime& time) {
    time = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    // NULL ends here too, since it reads as an empty text, which is no time.
    if (!time.isValid())
        throw Failure(QStringLiteral("unreadable time '%1' in the ledger").arg(value.toString()));
}
void fromVariant(const QVariant& value, BoardOutcome& outcome) {
    const auto known = outcomeFromName(value.toString());
    if (!known)
        throw Failure(QStringLiteral("unknown outcome '%1' in the ledger").arg(value.toString()));
    outcome = *known;
}

// The two functions must convert the same field in opposite directions; column() ensures this by
// making both from one member pointer.
struct Column {
    const char* name;
    bool timestamp;
    QVariant (*get)(const BoardRecord&);
    void (*set)(BoardRecord&, const QVariant&);
};

// The member is a template argument, so each column gets a plain function without captures that
// fits the pointer in Column. A field of a new type needs an overload of both toVariant() and
// fromVariant().
template <auto Field> QVariant get(const BoardRecord& record) {
    return toVariant(record.*Field);
}
template <auto Field> void set(BoardRecord& record, const QVariant& value) {
    fromVariant(value, record.*Field);
}
template <auto Field> Column column(const char* name) {
    using Type = std::decay_t<decltype(std::declval<BoardRecord&>().*Field)>;
    // The timestamp mark follows from the field's type being exactly QDateTime; an optional time
    // would not get it.
    return {name, std::is_same_v<Type, QDateTime>, &get<Field>, &set<Field>};
}

// Every column but id, in the table's order.
const std::vector<Column>& columns() {
    // Adding a line here adds the column to the INSERT, the SELECT, the values and the cells at
    // once, so the boards table must have it as well. read() and the bound values go by position,
    // and a reordering stays consistent because they all walk this list.
    static const std::vector<Column> all{
        column<&BoardRecord::station>("station"),
        column<&BoardRecord::operatorName>("operator"),
        column<&BoardRecord::lot>("lot"),
        column<&BoardRecord::port>("port"),
        column<&BoardRecord::adapter>("adapter"),
        column<&BoardRecord::mac>("mac"),
        column<&BoardRecord::macReply>("mac_reply"),
        column<&BoardRecord::stage>("stage"),
        column<&BoardRecord::image>("image"),
        column<&BoardRecord::imageSize>("image_size"),
        column<&BoardRecord::imageSha256>("image_sha256"),
        column<&BoardRecord::gainBefore>("gain_before"),
        column<&BoardRecord::gainAfter>("gain_after"),
        column<&BoardRecord::speed>("speed"),
        column<&BoardRecord::tries>("tries"),
        column<&BoardRecord::startedAt>("started_at"),
        column<&BoardRecord::endedAt>("ended_at"),
        column<&BoardRecord::seconds>("seconds"),
        column<&BoardRecord::outcome>("outcome"),
        column<&BoardRecord::error>("error"),
        column<&BoardRecord::toolVersion>("tool_version"),
        column<&BoardRecord::attemptKey>("attempt_key"),
    };
    return all;
}

// PostgreSQL keeps timestamptz; it is read back in the text SQLite stores.
QString selected(const Column& column, SqlDialect dialect) {
    const QString name = QString::fromLatin1(column.name);
    // SQLite already holds the text timestampText() wrote, so the bare column will do.
    if (!column.timestamp || dialect == SqlDialect::Sqlite)
        return name;
    // Milliseconds, the "T" and the closing "Z" are spelled out so that fromVariant() can parse
    // the result as ISO text and take it as UTC.
    return QStringLiteral("to_char(%1 AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')")
        .arg(name);
}
} // namespace

QStringList BoardRow::columnNames() {
    QStringList names{QStringLiteral("id")};
    for (const Column& column : columns())
        names << QString::fromLatin1(column.name);
    return names;
}

QString BoardRow::insertSql(SqlDialect dialect) {
    QStringList names;
    QStringList parameters;
    for (const Column& column : columns()) {
        names << QString::fromLatin1(column.name);
        // One parameter for each column, in the order values() gives them.
        parameters << (column.timestamp ? timestampParameter(dialect) : QStringLiteral("?"));
    }
    // The attempt key makes the insert repeatable: a record sent a second time changes nothing,
    // and the row written first stays.
    return QStringLiteral(
               "INSERT INTO boards (%1) VALUES (%2) ON CONFLICT (attempt_key) DO NOTHING")
        .arg(names.join(QStringLiteral(", ")), parameters.join(QStringLiteral(", ")));
}

QString BoardRow::selectSql(SqlDialect dialect) {
    // The id is not in columns(), as the INSERT leaves it to the database, so it is put first by
    // hand here and in columnNames(), and read() expects it at index 0.
    QStringList expressions{QStringLiteral("id")};
    for (const Column& column : columns())
        expressions << selected(column, dialect);
    return QStringLiteral("SELECT %1 FROM boards").arg(expressions.join(QStringLiteral(", ")));
}

QVariantList BoardRow::values(const BoardRecord& record) {
    QVariantList values;
    for (const Column& column : columns())
        values << column.get(record);
    return values;
}

// The query must stand on a row of selectSql(), since the values are taken by position. An
// unreadable time or outcome raises Failure.
BoardRecord BoardRow::read(const QSqlQuery& query) {
    BoardRecord record;
    record.id = query.value(0).toLongLong();
    int index = 1;
    for (const Column& column : columns()) {
        // A driver may return NULL as a typed variant that counts as valid, so it is replaced by
        // an invalid one, which the optional overloads test for.
        column.set(record, query.isNull(index) ? QVariant() : query.value(index));
        ++index;
    }
    return record;
}

QStringList BoardRow::texts(const BoardRecord& record) {
    // The cells line up with columnNames(); a record not read from the ledger may have no id and
    // then starts with an empty cell.
    QStringList cells{record.id ? QString::number(*record.id) : QString()};
    // A null is an empty cell, whatever its type.
    for (const QVariant& value : values(record))
        cells << (value.isNull() ? QString() : value.toString());
    return cells;
}

QString BoardRow::timestampText(const QDateTime& time) {
    // 10:30 at two hours ahead of UTC is written as 08:30:00.000 with a closing "Z".
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QString BoardRow::timestampParameter(SqlDialect dialect) {
    // The time is bound as text, so PostgreSQL is told to read it as a timestamp.
    return dialect == SqlDialect::Sqlite ? QStringLiteral("?")
                                         : QStringLiteral("CAST(? AS TIMESTAMPTZ)");
}
