#pragma once

#include "sql/SqlRow.h"

#include <QByteArray>
#include <QList>

class QSqlQuery;

// The current row of a QSqlQuery as an SqlRow: each value made by the driver, its text kept
// until that column is read again.
class QueryRow : public SqlRow {
public:
    explicit QueryRow(const QSqlQuery& query);

    bool isNull(int column) const override;
    QByteArrayView text(int column) const override;
    qint64 integer(int column) const override;

private:
    const QSqlQuery& m_query;
    mutable QList<QByteArray> m_texts;
};
