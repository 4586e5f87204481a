/*
 * Turns a filter and a grouping dimension into SQL fragments that callers splice into their own
 * queries. The filter's texts and times travel as bound values beside the condition, to be bound
 * in the order returned. A group is found by a plain column or a cut of the start time, and its
 * key is made readable in a second step, where both dialects come out alike.
 */
#include "figures/LedgerSelection.h"

#include "board/BoardColumns.h"
#include "board/BoardRow.h"

#include <QStringList>

namespace {
// A user's text taken literally inside LIKE.
QString likeLiteral(QString text) {
    // The backslash goes first: escaped last, it would double the ones just put before % and _. So
    // fw_1% becomes fw\_1\%.
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    text.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return text;
}

void addImage(const QString& image, QStringList& parts, QVariantList& values) {
    // The parentheses keep the ORs together once where() joins this part to others with AND.
    parts << QStringLiteral("(image = ? OR image LIKE ? ESCAPE '\\' OR image_sha256 LIKE ? "
                            "ESCAPE '\\')");
    // Bound in the order of the three '?': the exact path, a path ending in / and the name, and a
    // lower-cased start of the hash. The last two are patterns, so their text is escaped; the
    // first is compared as it is.
    values << image << QStringLiteral("%/") + likeLiteral(image)
           << likeLiteral(image.toLower()) + QLatin1Char('%');
}

// The start cut to the hour or the day in UTC: in PostgreSQL a timestamp, text only once per
// group, not once per attempt.
QString startedAtCut(SqlDialect dialect, const char* unit, int sqliteLength) {
    // From 2026-03-01T08:15:00.000Z, 10 characters leave 2026-03-01 and 13 leave 2026-03-01T08.
    if (dialect == SqlDialect::Sqlite)
        return QStringLiteral("substr(started_at, 1, %1)").arg(sqliteLength);
    // A fixed offset of zero is UTC without looking the zone up by name on every attempt.
    return QStringLiteral("date_trunc('%1', started_at AT TIME ZONE INTERVAL '00:00')")
        .arg(QLatin1String(unit));
}
} // namespace

LedgerSelection::Condition LedgerSelection::where(const LedgerFilter& filter, SqlDialect dialect) {
    QStringList parts;
    QVariantList values;
    const QString timestamp = BoardRow::timestampParameter(dialect);
    if (filter.since.isValid()) {
        parts << QStringLiteral("started_at >= ") + timestamp;
        values << BoardColumns::timestampText(filter.since);
    }
    if (filter.until.isValid()) {
        // Exclusive, while since is inclusive: an attempt starting exactly where two adjoining
        // periods meet counts in the later one only.
        parts << QStringLiteral("started_at < ") + timestamp;
        values << BoardColumns::timestampText(filter.until);
    }
    if (!filter.lot.isEmpty()) {
        parts << QStringLiteral("lot = ?");
        values << filter.lot;
    }
    if (!filter.station.isEmpty()) {
        parts << QStringLiteral("station = ?");
        values << filter.station;
    }
    if (!filter.image.isEmpty())
        addImage(filter.image, parts, values);
    // Keeps the fragment valid after WHERE or AND, so callers need not check for an empty filter.
    if (parts.isEmpty())
        return {QStringLiteral("1 = 1"), {}};
    return {parts.join(QStringLiteral(" AND ")), values};
}

QString LedgerSelection::keyExpression(StatsDimension dimension, SqlDialect dialect) {
    switch (dimension) {
    case StatsDimension::Station:
        return QStringLiteral("station");
    case StatsDimension::Port:
        return QStringLiteral("port");
    case StatsDimension::Lot:
        return QStringLiteral("COALESCE(lot, '')");
    case StatsDimension::Operator:
        return QStringLiteral("COALESCE(operator, '')");
    case StatsDimension::Image:
        return QStringLiteral("image");
    case StatsDimension::Adapter:
        return QStringLiteral("COALESCE(adapter, '')");
    case StatsDimension::Day:
        return startedAtCut(dialect, "day", 10);
    case StatsDimension::Hour:
        break;
    }
    return startedAtCut(dialect, "hour", 13);
}

QString LedgerSelection::keyText(StatsDimension dimension, SqlDialect dialect, const QString& key) {
    const bool sqlite = dialect == SqlDialect::Sqlite;
    if (dimension == StatsDimension::Day)
        return sqlite ? key : QStringLiteral("to_char(%1, 'YYYY-MM-DD')").arg(key);
    if (dimension == StatsDimension::Hour)
        // One replace costs SQLite a third of cutting and joining the parts, on every attempt.
        return sqlite ? QStringLiteral("replace(%1, 'T', ' ') || ':00'").arg(key)
                      : QStringLiteral("to_char(%1, 'YYYY-MM-DD HH24:00')").arg(key);
    return key;
}

QString LedgerSelection::timestampText(const QString& column, SqlDialect dialect) {
    if (dialect == SqlDialect::Sqlite)
        return column;
    return QStringLiteral("to_char(%1 AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')")
        .arg(column);
}

QString LedgerSelection::causeExpression() {
    // Without a stage the inner concatenation is null and drops out, leaving the outcome alone.
    return QStringLiteral("COALESCE(cause, outcome || COALESCE(' at ' || stage, ''))");
}
