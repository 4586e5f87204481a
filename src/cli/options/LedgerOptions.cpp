/*
 * Declares the options of the ledger commands and reads them into a ledger URL, a filter on
 * attempts and a statistics query. The query's reader starts from the filter's, so both accept the
 * same time range and refuse it with the same words. Times are brought to a UTC reading unless
 * they carry an offset, and the range runs from its start up to, but not including, its end. A
 * separate check compares an output path with the files that hold the records, and must run before
 * the output is opened to be of use.
 */
#include "options/LedgerOptions.h"

#include "ledger/Spool.h"
#include "options/OutputFiles.h"
#include "values/Failure.h"

#include <QDateTime>

namespace {
// A date is its first moment; a time without an offset is UTC.
std::optional<QDateTime> timeOf(const QString& text, bool dateEndsTheDay) {
    // Tried first because the ISO parse below would also take a bare date, but without the step to
    // the next day. As an end, 2026-03-01 becomes 2026-03-02T00:00Z, so that the whole of the
    // first is before it.
    if (const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd")); date.isValid())
        return (dateEndsTheDay ? date.addDays(1) : date).startOfDay(Qt::UTC);
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    // Qt marks a time without an offset as local. Setting the spec keeps the clock reading, so
    // 08:00 becomes 08:00 UTC; converting with toUTC would shift it by the machine's own zone. A
    // time with Z or an offset is left as it is.
    if (time.timeSpec() == Qt::LocalTime)
        time.setTimeSpec(Qt::UTC);
    return time;
}

Parsed<QDateTime> timeOption(const QCommandLineParser& parser, const char* name,
                             bool dateEndsTheDay) {
    // An invalid QDateTime inside a successful result stands for "not given". Callers must
    // therefore test isValid besides testing the result itself.
    if (!parser.isSet(name))
        return QDateTime();
    const QString text = parser.value(name);
    const auto time = timeOf(text, dateEndsTheDay);
    if (!time)
        return UsageError{QStringLiteral("invalid --%1 '%2': an ISO 8601 date or date-time, as "
                                         "2026-03-01 or 2026-03-01T08:00:00Z")
                              .arg(QLatin1String(name), text)};
    return *time;
}
} // namespace

Parsed<LedgerUrl> LedgerOptions::readLedger(const QCommandLineParser& parser,
                                            const QString& command) {
    if (!parser.isSet("ledger"))
        return UsageError{QStringLiteral("%1 needs --ledger URL").arg(command)};
    // The URL parser reports a bad URL by throwing; here that becomes a usage error like any
    // other, with the failure's own text.
    try {
        return LedgerUrl::parse(parser.value("ledger"));
    } catch (const Failure& failure) {
        return UsageError{failure.text()};
    }
}

Parsed<LedgerFilter> LedgerOptions::readFilter(const QCommandLineParser& parser) {
    const Parsed<QDateTime> since = timeOption(parser, "since", false);
    if (!since)
        return UsageError{since.error()};
    // A day given as the end takes that whole day in.
    const Parsed<QDateTime> until = timeOption(parser, "until", true);
    if (!until)
        return UsageError{until.error()};
    // Compared after a bare end date has been moved on, so --since 2026-03-01 --until 2026-03-01
    // is a valid range of one day. Two equal moments are refused, as nothing could lie between
    // them. With either end open there is nothing to compare.
    if (since->isValid() && until->isValid() && *until <= *since)
        return UsageError{QStringLiteral("--until '%1' is not after --since '%2'")
                              .arg(parser.value("until"), parser.value("since"))};
    LedgerFilter filter;
    filter.since = *since;
    filter.until = *until;
    // Empty text when the option was not given; the same holds for station and image.
    filter.lot = parser.value("lot");
    filter.station = parser.value("station");
    filter.image = parser.value("image");
    return filter;
}

Parsed<StatsQuery> LedgerOptions::readStatsQuery(const QCommandLineParser& parser) {
    // Read first, so a bad time range is reported before a bad --by.
    const Parsed<LedgerFilter> filter = readFilter(parser);
    if (!filter)
        return UsageError{filter.error()};
    StatsQuery query;
    query.filter = *filter;
    // values() returns each --by in the order typed, and that order is kept in query.by because it
    // sets how the groups nest.
    for (const QString& name : parser.values("by")) {
        const auto dimension = dimensionFromName(name);
        if (!dimension)
            return UsageError{QStringLiteral("invalid --by '%1': %2")
                                  .arg(name, dimensionNames().join(QStringLiteral(", ")))};
        // The dimensions are compared, not the names, so two names for one dimension would be
        // caught as well.
        if (query.by.contains(*dimension))
            return UsageError{QStringLiteral("--by '%1' given twice").arg(name)};
        query.by << *dimension;
    }
    return query;
}

std::optional<UsageError> LedgerOptions::outputClash(const QCommandLineParser& parser,
                                                     const QString& option) {
    // Stays empty when the URL does not parse; the spool is then still checked, but no ledger
    // file.
    std::optional<LedgerUrl> ledger;
    try {
        ledger = LedgerUrl::parse(parser.value("ledger"));
    } catch (const Failure&) {
        // A URL that does not parse is refused with its reason when the ledger is opened.
    }
    // These commands have no image, so an empty path is passed for it, which clash skips. The
    // dashes are put back so that the message names the option as the user types it.
    return OutputFiles::clash({{"--" + option, parser.value(option)}},
                              OutputFiles::keptFiles({}, ledger));
}

QList<QCommandLineOption> LedgerOptions::ledger() {
    return {{"ledger",
             "The ledger: sqlite:PATH, a file path, or "
             "postgresql://[user[:password]@]host[:port]/dbname. Without a password there, "
             "PGPASSWORD or ~/.pgpass gives it.",
             "URL"}};
}

QList<QCommandLineOption> LedgerOptions::filters() {
    return {
        {"since",
         "Only attempts started from this ISO 8601 date or date-time on (UTC unless it has an "
         "offset).",
         "TIME"},
        {"until",
         "Only attempts started before this date-time; a date alone takes that whole day in.",
         "TIME"},
        {"lot", "Only attempts of this lot.", "LOT"},
        {"station", "Only attempts at this station.", "NAME"},
        {"image",
         "Only attempts with this image: its path, its file name, or its SHA-256 or the "
         "start of it.",
         "IMAGE"},
    };
}

QList<QCommandLineOption> LedgerOptions::stats() {
    return {
        {"by",
         "One line per GROUP: station, port, lot, operator, image, adapter, day or hour (UTC); "
         "given more than once, the groups nest in that order.",
         "GROUP"},
        {"json", "The figures as one JSON object, for other tools."},
    };
}

QList<QCommandLineOption> LedgerOptions::exportCsv() {
    return {{"csv", "The file to write ('-': standard output).", "FILE"}};
}

QList<QCommandLineOption> LedgerOptions::report() {
    return {{"html", "The HTML file to write.", "FILE"}};
}

QList<QCommandLineOption> LedgerOptions::sync() {
    // The default comes from the same Spool::defaultPath() that OutputFiles protects, but the file
    // name in the help text is written by hand.
    return {{"spool", "The spool file (default: tarnwell-spool.sqlite in the working directory).",
             "FILE", Spool::defaultPath()}};
}
