/*
 * Words refused spool rows for the command line, one by one or joined.
 */
#include "board/SpoolRowRefused.h"

#include "board/BoardColumns.h"

#include <QStringList>

QString SpoolRowRefused::english() const {
    return QStringLiteral("the record of %1 on %2 at %3 stays in the spool: %4")
        .arg(mac.value_or(QStringLiteral("a board")), port, BoardColumns::timestampText(startedAt),
             ledgerSaid);
}

QString SpoolRowRefused::english(const QList<SpoolRowRefused>& rows, const QString& separator) {
    QStringList texts;
    for (const SpoolRowRefused& row : rows)
        texts << row.english();
    // The separator stands only between rows, so one row has none and an empty list gives empty
    // text.
    return texts.join(separator);
}
