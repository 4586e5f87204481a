/*
 * Runs one statement directly through SQLite's C functions, looked up at run time. prepare() finds
 * the connection and the functions, compiles the SQL and binds the values; next() then moves from
 * row to row. Columns may be read only after next() has returned true. A result code that means
 * failure becomes a Failure with the connection's last message.
 */
#include "sql/SqliteStatement.h"

#include "sql/ClientLibrary.h"
#include "sql/SqlSupport.h"
#include "values/Failure.h"

#include <QSqlDatabase>
#include <QString>

namespace {
constexpr const char* kLibrary = "libsqlite3.so.0";
// SQLite's result codes and its column type of a null.
constexpr int kOk = 0;
constexpr int kRow = 100;
constexpr int kDone = 101;
constexpr int kNullType = 5;

// SQLite copies a value bound this way before the call returns.
void (*const kTransient)(void*) = reinterpret_cast<void (*)(void*)>(-1);

// The pointer type is deduced from the Api field, so the field's declaration decides how the
// function is called; nothing checks it against the library.
template <typename Function> bool resolve(Function& function, const char* name) {
    function = reinterpret_cast<Function>(ClientLibrary::function(kLibrary, name));
    return function != nullptr;
}
} // namespace

std::optional<SqliteStatement::Api> SqliteStatement::reach() {
    Api api{};
    // All or nothing: one missing name gives no Api, so its pointers need no test later.
    const bool reached =
        resolve(api.prepare, "sqlite3_prepare_v2") && resolve(api.bindNull, "sqlite3_bind_null") &&
        resolve(api.bindInt64, "sqlite3_bind_int64") &&
        resolve(api.bindDouble, "sqlite3_bind_double") &&
        resolve(api.bindText, "sqlite3_bind_text") && resolve(api.step, "sqlite3_step") &&
        resolve(api.columnType, "sqlite3_column_type") &&
        resolve(api.columnText, "sqlite3_column_text") &&
        resolve(api.columnBytes, "sqlite3_column_bytes") &&
        resolve(api.columnInt64, "sqlite3_column_int64") &&
        resolve(api.finalize, "sqlite3_finalize") && resolve(api.errorMessage, "sqlite3_errmsg");
    return reached ? std::optional<Api>(api) : std::nullopt;
}

std::unique_ptr<SqliteStatement>
SqliteStatement::prepare(const QSqlDatabase& db, const QString& sql, const QVariantList& values) {
    void* connection = ClientLibrary::connectionOf(db, {"sqlite3*"});
    const std::optional<Api> api = connection ? reach() : std::nullopt;
    // Null tells the caller that this way is not available here, while SQL that SQLite rejects
    // throws from check().
    if (!api)
        return nullptr;
    // Owned before anything can fail, so that a throw from check() or bind() still finalizes the
    // statement.
    std::unique_ptr<SqliteStatement> statement(new SqliteStatement(*api, connection));
    const QByteArray text = sql.toUtf8();
    statement->check(api->prepare(connection, text.constData(), int(text.size()),
                                  &statement->m_statement, nullptr));
    statement->bind(values);
    return statement;
}

SqliteStatement::SqliteStatement(const Api& api, void* connection)
    : m_api(api)
    , m_connection(connection) {}

SqliteStatement::~SqliteStatement() {
    // SQLite accepts null here and does nothing, which covers a statement that never compiled.
    m_api.finalize(m_statement);
}

// As the Qt driver binds them: texts made storable, numbers as numbers.
void SqliteStatement::bind(const QVariantList& values) {
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& value = values.at(i);
        // SQLite counts parameters from 1: values.at(0) is bound at index 1.
        const int index = i + 1;
        // A null of whatever type is sent to the first case and bound as NULL, not as zero or an
        // empty text.
        switch (value.isNull() ? QMetaType::UnknownType : value.typeId()) {
        case QMetaType::UnknownType:
            check(m_api.bindNull(m_statement, index));
            break;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Bool:
            check(m_api.bindInt64(m_statement, index, value.toLongLong()));
            break;
        case QMetaType::Double:
            check(m_api.bindDouble(m_statement, index, value.toDouble()));
            break;
        // Types not named above are bound as their text. The byte array ends with this block,
        // hence kTransient, which has SQLite take its own copy.
        default: {
            const QByteArray text = storableText(value.toString()).toUtf8();
            check(
                m_api.bindText(m_statement, index, text.constData(), int(text.size()), kTransient));
        }
        }
    }
}

bool SqliteStatement::next() {
    const int result = m_api.step(m_statement);
    if (result == kDone)
        return false;
    // This includes a lock that was still held when the busy handler gave up.
    if (result != kRow)
        throw failure();
    return true;
}

void SqliteStatement::check(int result) const {
    if (result != kOk)
        throw failure();
}

Failure SqliteStatement::failure() const {
    // The message belongs to the connection and the next call on it may replace it, so it is
    // copied at once.
    return Failure(QString::fromUtf8(m_api.errorMessage(m_connection)).trimmed());
}

// Ask this before text() or integer() on the same column: once SQLite has converted a value, the
// type it reports is undefined.
bool SqliteStatement::isNull(int column) const {
    return m_api.columnType(m_statement, column) == kNullType;
}

QByteArrayView SqliteStatement::text(int column) const {
    // The length asked after the text: that of the text as SQLite made it from a number.
    const auto* bytes = reinterpret_cast<const char*>(m_api.columnText(m_statement, column));
    // A null gives a null pointer and length 0, so an empty view. The bytes are SQLite's own and
    // go with the next step or the finalize.
    return QByteArrayView(bytes, m_api.columnBytes(m_statement, column));
}

qint64 SqliteStatement::integer(int column) const {
    return m_api.columnInt64(m_statement, column);
}
