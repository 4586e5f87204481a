/*
 * Reads columns of the query's current row on demand, keeping a UTF-8 copy per column for the
 * returned views to point into.
 */
#include "sql/QueryRow.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

// The slots are counted here, so the query must already have run; it must also outlive this row.
QueryRow::QueryRow(const QSqlQuery& query)
    : m_query(query)
    , m_texts(query.record().count()) {}

bool QueryRow::isNull(int column) const {
    return m_query.isNull(column);
}

QByteArrayView QueryRow::text(int column) const {
    m_texts[column] = m_query.value(column).toString().toUtf8();
    return m_texts.at(column);
}

qint64 QueryRow::integer(int column) const {
    return m_query.value(column).toLongLong();
}
