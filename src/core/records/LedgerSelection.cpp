/*
 * Builds the pieces of SQL that pick and group ledger rows: a WHERE condition with its bound
 * values, key expressions for grouping, and texts for times and failure causes. What the user
 * typed travels as bound values, never inside the SQL text. Where SQLite and PostgreSQL differ,
 * the expressions are written so that both give the same kind of text.
 */
#include "records/LedgerSelection.h"

#include "records/BoardColumns.h"
#include "records/BoardRow.h"

#include <QStringList>

namespace {
// A user's text taken literally inside LIKE.
QString likeLiteral(QString text) {
    // The backslash goes first; done later, it would double the ones just put before '%' and '_'.
    // "fw_1%" becomes "fw\_1\%".
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    text.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return text;
}

// Matches the image as stored, the last part of a stored path, or the start of its hash. "app.bin"
// finds "/srv/app.bin" but not "/srv/myapp.bin", because of the '/' in the pattern. The three
// values must follow the order of the three placeholders.
void addImage(const QString& image, QStringList& parts, QVariantList& values) {
    parts << QStringLiteral("(image = ? OR image LIKE ? ESCAPE '\\' OR image_sha256 LIKE ? "
                            "ESCAPE '\\')");
    values << image << QStringLiteral("%/") + likeLiteral(image)
           << likeLiteral(image.toLower()) + QLatin1Char('%');
}

QString startedAtText(SqlDialect dialect, const char* postgresFormat, const char* sqliteText) {
    if (dialect == SqlDialect::Sqlite)
        return QString::fromLatin1(sqliteText);
    return QStringLiteral("to_char(started_at AT TIME ZONE 'UTC', '%1')")
        .arg(QString::fromLatin1(postgresFormat));
}
} // namespace

// Each part is added together with its values, since placeholders are bound by position. The time
// range includes since and excludes until, so adjoining ranges share no row.
LedgerSelection::Condition LedgerSelection::where(const LedgerFilter& filter, SqlDialect dialect) {
    QStringList parts;
    QVariantList values;
    const QString timestamp = BoardRow::timestampParameter(dialect);
    if (filter.since.isValid()) {
        parts << QStringLiteral("started_at >= ") + timestamp;
        values << BoardColumns::timestampText(filter.since);
    }
    if (filter.until.isValid()) {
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
    // A condition that is true for every row, so the result can follow WHERE even without a
    // filter.
    if (parts.isEmpty())
        return {QStringLiteral("1 = 1"), {}};
    return {parts.join(QStringLiteral(" AND ")), values};
}

// Columns that may be NULL are folded into the empty text, which puts rows with NULL and rows with
// an empty value in the same group.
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
        return startedAtText(dialect, "YYYY-MM-DD", "substr(started_at, 1, 10)");
    // Hour leaves the switch for the return below it. On SQLite "2024-05-06T07:08:09.000Z" gives
    // "2024-05-06 07:00": characters 1 to 10, then 12 and 13.
    case StatsDimension::Hour:
        break;
    }
    return startedAtText(dialect, "YYYY-MM-DD HH24:00",
                         "substr(started_at, 1, 10) || ' ' || substr(started_at, 12, 2) || ':00'");
}

QString LedgerSelection::timestampText(const QString& column, SqlDialect dialect) {
    if (dialect == SqlDialect::Sqlite)
        return column;
    return QStringLiteral("to_char(%1 AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')")
        .arg(column);
}

// The stored cause wins when there is one. Otherwise the text is made from the outcome, such as
// "failed at verify", or plain "failed" without a stage; the inner COALESCE is needed because
// joining NULL to a text makes the whole text NULL.
QString LedgerSelection::causeExpression() {
    return QStringLiteral("COALESCE(cause, outcome || COALESCE(' at ' || stage, ''))");
}
