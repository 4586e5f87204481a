/*
 * Ties each stored field of a BoardRecord to its SQL name, report key, column type and null rule
 * in one list, together with the functions that read and write it. column() works out the type and
 * the null rule from the field's C++ type at compile time. Its get and set follow a FieldPath to
 * the field, then convert through the toVariant and fromVariant overloads. Reading back throws
 * Failure on a time or an outcome that cannot be understood.
 */
#include "board/BoardColumns.h"

#include "values/Failure.h"

#include <optional>
#include <type_traits>

namespace {
// Raised with every change of the table below: 2 kept the tries, 3 made unknown numbers null,
// 4 kept the adapter's serial number and USB location, 5 the cause of a failure, 6 the indexes
// the statistics and the search by adapter read through, 7 each board's first attempt marked.
constexpr int kSchemaVersion = 8;

QVariant toVariant(const QString& text) {
    return text;
}
QVariant toVariant(qint64 number) {
    return number;
}
QVariant toVariant(qint32 number) {
    return number;
}
QVariant toVariant(double number) {
    return number;
}
QVariant toVariant(const QDateTime& time) {
    return BoardColumns::timestampText(time);
}
QVariant toVariant(BoardOutcome outcome) {
    return outcomeName(outcome);
}
// An overload for a further built-in type must stand above this template, since the call inside
// finds only those declared before it.
template <typename T> QVariant toVariant(const std::optional<T>& value) {
    // An empty optional becomes a null that still carries the type of its stored form: a missing
    // qint32 is a null int, a missing time a null string.
    return value ? toVariant(*value) : QVariant(toVariant(T()).metaType());
}

void fromVariant(const QVariant& value, QString& text) {
    text = value.toString();
}
void fromVariant(const QVariant& value, qint64& number) {
    // A null or unreadable value turns into 0 here, as in the other number overloads, so only an
    // optional field keeps unknown apart from zero.
    number = value.toLongLong();
}
void fromVariant(const QVariant& value, qint32& number) {
    number = value.toInt();
}
void fromVariant(const QVariant& value, double& number) {
    number = value.toDouble();
}
void fromVariant(const QVariant& value, QDateTime& time) {
    time = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    // Null and empty text end here as well, so a time that may be missing has to be an optional
    // field.
    if (!time.isValid())
        throw Failure(QStringLiteral("unreadable time '%1' in the ledger").arg(value.toString()));
}
void fromVariant(const QVariant& value, BoardOutcome& outcome) {
    const auto known = outcomeFromName(value.toString());
    if (!known)
        throw Failure(QStringLiteral("unknown outcome '%1' in the ledger").arg(value.toString()));
    outcome = *known;
}
template <typename T> void fromVariant(const QVariant& value, std::optional<T>& field) {
    // Tested before the conversion, which would turn a null into 0 or empty text, or throw for a
    // time or an outcome.
    if (value.isNull()) {
        field.reset();
        return;
    }
    T known{};
    fromVariant(value, known);
    field = known;
}

// The column type of a field follows from its C++ type; std::optional is the null rule.
template <typename T> struct Stored;
// The general template has no body, so a field of a type not listed here fails to compile instead
// of getting some default column type.
template <> struct Stored<QString> { static constexpr ColumnType type = ColumnType::Text; };
template <> struct Stored<qint32> { static constexpr ColumnType type = ColumnType::Integer; };
template <> struct Stored<qint64> { static constexpr ColumnType type = ColumnType::BigInteger; };
template <> struct Stored<double> { static constexpr ColumnType type = ColumnType::Real; };
template <> struct Stored<QDateTime> { static constexpr ColumnType type = ColumnType::Timestamp; };
template <> struct Stored<BoardOutcome> { static constexpr ColumnType type = ColumnType::Outcome; };
template <typename T> constexpr bool kNullable = false;
template <typename T> constexpr bool kNullable<std::optional<T>> = true;
// An optional has the column type of the value inside it: std::optional<double> is Real, and
// kNullable alone records that it may be null.
template <typename T> struct Stored<std::optional<T>> : Stored<T> {};

// A field of the record, or a field of a value the record holds.
template <auto Member, auto... Rest> struct FieldPath {
    // Takes one member per step: the path adapter, usbSerial ends at record.adapter.usbSerial. The
    // deduced reference is const for a const record, so one path serves both get and set.
    template <typename Object> static auto& of(Object& object) {
        if constexpr (sizeof...(Rest) == 0)
            return object.*Member;
        else
            return FieldPath<Rest...>::of(object.*Member);
    }
};

template <auto... Path> QVariant get(const BoardRecord& record) {
    return toVariant(FieldPath<Path...>::of(record));
}
template <auto... Path> void set(BoardRecord& record, const QVariant& value) {
    fromVariant(value, FieldPath<Path...>::of(record));
}
template <auto... Path> BoardColumn column(const char* sqlName, const char* jsonKey) {
    using Type = std::decay_t<decltype(FieldPath<Path...>::of(std::declval<BoardRecord&>()))>;
    // Each path makes its own pair of functions, so a row holds plain function pointers and needs
    // no state. Type has lost its reference by now, as Stored matches bare types only.
    return {sqlName, jsonKey, Stored<Type>::type, kNullable<Type>, &get<Path...>, &set<Path...>};
}
} // namespace

// Built on the first call and kept until the program ends, so callers may hold on to the
// reference. A null report key marks a column that has an SQL name only, such as mac_reply.
const std::vector<BoardColumn>& BoardColumns::all() {
    // SQL name, then the report's key: both are read by scripts and kept as they are. A new
    // column goes last, so the export's earlier columns keep their places.
    static const std::vector<BoardColumn> columns{
        column<&BoardRecord::station>("station", "station"),
        column<&BoardRecord::operatorName>("operator", "operator"),
        column<&BoardRecord::lot>("lot", "lot"),
        column<&BoardRecord::port>("port", "port"),
        column<&BoardRecord::adapter, &AdapterIdentity::id>("adapter", "adapter"),
        column<&BoardRecord::mac>("mac", "mac"),
        column<&BoardRecord::macReply>("mac_reply", nullptr),
        column<&BoardRecord::stage>("stage", "stage"),
        column<&BoardRecord::image>("image", "image"),
        column<&BoardRecord::imageSize>("image_size", "size"),
        column<&BoardRecord::imageSha256>("image_sha256", "sha256"),
        column<&BoardRecord::gainBefore>("gain_before", "gain_before"),
        column<&BoardRecord::gainAfter>("gain_after", "gain_after"),
        column<&BoardRecord::speed>("speed", "speed"),
        column<&BoardRecord::tries>("tries", "tries"),
        column<&BoardRecord::startedAt>("started_at", "start"),
        column<&BoardRecord::endedAt>("ended_at", "end"),
        column<&BoardRecord::seconds>("seconds", "seconds"),
        column<&BoardRecord::outcome>("outcome", "outcome"),
        column<&BoardRecord::error>("error", "error"),
        column<&BoardRecord::toolVersion>("tool_version", nullptr),
        column<&BoardRecord::attemptKey>("attempt_key", nullptr),
        column<&BoardRecord::adapter, &AdapterIdentity::usbSerial>("usb_serial", "usb_serial"),
        column<&BoardRecord::adapter, &AdapterIdentity::usbLocation>("usb_location",
                                                                     "usb_location"),
        column<&BoardRecord::cause>("cause", "cause"),
    };
    return columns;
}

int BoardColumns::schemaVersion() {
    return kSchemaVersion;
}

QString BoardColumns::timestampText(const QDateTime& time) {
    // With every time in UTC and of the same width, the texts sort in order of time whatever zone
    // they came from: 14:30:00.250 at +02:00 is stored as 12:30:00.250Z after its date.
    return time.toUTC().toString(Qt::ISODateWithMs);
}
