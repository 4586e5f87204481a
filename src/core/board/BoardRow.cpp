/*
 * Builds the SQL for rows of `boards` and moves records in and out of them, walking
 * BoardColumns::all() each time. That shared order is the contract: values() fills the
 * placeholders of insertSql() by position, and read() takes the results of selectSql() by
 * position. The id leads whatever is read or exported and is left out of inserts.
 */
#include "board/BoardRow.h"

#include "board/BoardColumns.h"

namespace {
// PostgreSQL keeps timestamptz; it is read back in the text SQLite stores.
QString selected(const BoardColumn& column, SqlDialect dialect) {
    const QString name = QString::fromLatin1(column.sqlName);
    if (column.type != ColumnType::Timestamp || dialect == SqlDialect::Sqlite)
        return name;
    // The shift to UTC makes the literal Z true whatever the session's time zone; MS gives three
    // digits, as in "2026-01-02T03:04:05.678Z".
    return QStringLiteral("to_char(%1 AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')")
        .arg(name);
}
} // namespace

QStringList BoardRow::columnNames() {
    QStringList names{QStringLiteral("id")};
    for (const BoardColumn& column : BoardColumns::all())
        names << QString::fromLatin1(column.sqlName);
    return names;
}

QString BoardRow::insertSql(SqlDialect dialect) {
    QStringList names;
    QStringList parameters;
    for (const BoardColumn& column : BoardColumns::all()) {
        names << QString::fromLatin1(column.sqlName);
        parameters << (column.type == ColumnType::Timestamp ? timestampParameter(dialect)
                                                            : QStringLiteral("?"));
    }
    // The conflict target needs a unique index on attempt_key; a clash on another constraint still
    // fails.
    return QStringLiteral(
               "INSERT INTO boards (%1) VALUES (%2) ON CONFLICT (attempt_key) DO NOTHING")
        .arg(names.join(QStringLiteral(", ")), parameters.join(QStringLiteral(", ")));
}

QString BoardRow::selectSql(SqlDialect dialect) {
    QStringList expressions{QStringLiteral("id")};
    for (const BoardColumn& column : BoardColumns::all())
        expressions << selected(column, dialect);
    return QStringLiteral("SELECT %1 FROM boards").arg(expressions.join(QStringLiteral(", ")));
}

QVariantList BoardRow::values(const BoardRecord& record) {
    QVariantList values;
    for (const BoardColumn& column : BoardColumns::all())
        values << column.get(record);
    return values;
}

BoardRecord BoardRow::read(const QSqlQuery& query) {
    BoardRecord record;
    record.id = query.value(0).toLongLong();
    // Column 0 is the id, so the table's columns begin at 1.
    int index = 1;
    for (const BoardColumn& column : BoardColumns::all()) {
        // Each setter gets the same plain null, not whatever typed null the driver may return.
        column.set(record, query.isNull(index) ? QVariant() : query.value(index));
        ++index;
    }
    return record;
}

QStringList BoardRow::texts(const BoardRecord& record) {
    // A record without an id still gets its cell, or the others would shift against columnNames().
    QStringList cells{record.id ? QString::number(*record.id) : QString()};
    // A null is an empty cell, whatever its type.
    for (const QVariant& value : values(record))
        cells << (value.isNull() ? QString() : value.toString());
    return cells;
}

QString BoardRow::timestampParameter(SqlDialect dialect) {
    // The value is bound as text, so PostgreSQL has to cast it to compare or store it as a time.
    return dialect == SqlDialect::Sqlite ? QStringLiteral("?")
                                         : QStringLiteral("CAST(? AS TIMESTAMPTZ)");
}
