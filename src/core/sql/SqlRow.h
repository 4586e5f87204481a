#pragma once

#include <QByteArrayView>
#include <QtGlobal>

// The current row of a statement's result, read column by column without a value made for each:
// texts as UTF-8 bytes, valid until the next row. A null reads as an empty text or zero.
class SqlRow {
public:
    virtual ~SqlRow() = default;

    virtual bool isNull(int column) const = 0;
    virtual QByteArrayView text(int column) const = 0;
    virtual qint64 integer(int column) const = 0;
};
