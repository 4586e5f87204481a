/*
 * Turns a note about the run's records into one translated sentence, chosen by the note's kind.
 * noteWords picks the frame, and the helpers fill in the reason: ledgerWords for a ledger that
 * refused or was not waited for, notSentWords for rows still in the spool. Details carried by the
 * note are inserted untranslated.
 */
#include "station/NoteWords.h"

#include "board/BoardColumns.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

// Texts in the view's context, written out at each call so that lupdate finds them.
namespace {
QString cutWords(const StatementCut& cut) {
    switch (cut.kind()) {
    case StatementCut::Kind::TimedOut:
        return QCoreApplication::translate("StationView", "记录库 %1 秒内没有应答")
            .arg(cut.seconds());
    case StatementCut::Kind::Stopped:
        return QCoreApplication::translate("StationView", "记录库应答之前，运行已被停止");
    }
    // Reached by a kind with no wording above, which then shows the cut's own text.
    return cut.text();
}

// What the ledger said, or why the guard did not wait for it.
QString ledgerWords(const RecordNote& note) {
    return note.cut ? cutWords(*note.cut) : note.detail;
}

// The row by the board's MAC, its port and the stamp its record starts with, as the ledger
// would hold it.
QString rowWords(const SpoolRowRefused& row) {
    // The MAC is optional; without it, the port and the start time have to identify the row.
    const QString board = row.mac.value_or(QCoreApplication::translate("StationView", "一块板"));
    // All four values go into one arg call, which replaces the markers in a single pass: a "%1"
    // inside the ledger's own words is not taken for a marker.
    return QCoreApplication::translate("StationView",
                                       "%1（端口 %2，开始于 %3）的记录仍留在暂存文件中：%4")
        .arg(board, row.port, BoardColumns::timestampText(row.startedAt), row.ledgerSaid);
}

// Why the spool's rows stay: each row the ledger refused, or the spool's own failure.
QString notSentWords(const RecordNote& note) {
    if (note.refusedRows.isEmpty())
        return note.detail;
    QStringList rows;
    for (const SpoolRowRefused& row : note.refusedRows)
        rows << rowWords(row);
    // The separator is translated too, and stands only between rows: a single refused row gets
    // none.
    return rows.join(QCoreApplication::translate("StationView", "；", "between two rows"));
}
} // namespace

QString noteWords(const RecordNote& note) {
    const QString path = QDir::toNativeSeparators(note.path);
    // translate takes its plural number as an int; it fills %n in the two spool texts that count
    // records.
    const int count = int(note.count);
    switch (note.kind) {
    case RecordNote::Kind::TraceNotWhole:
        return QCoreApplication::translate("StationView", "%1 的跟踪文件不完整：%2")
            .arg(note.subject, note.detail);
    case RecordNote::Kind::ReportNotOpened:
        return QCoreApplication::translate("StationView", "无法打开报告文件 %1：%2")
            .arg(path, note.detail);
    case RecordNote::Kind::ReportLineLost:
        return QCoreApplication::translate("StationView", "%1 的报告行未能写入 %2：%3")
            .arg(note.subject, path, note.detail);
    case RecordNote::Kind::LedgerNotAsked:
        return QCoreApplication::translate("StationView",
                                           "无法向记录库 %1 查询 %2 是否已烧录，因此照常烧录：%3")
            .arg(note.ledger, note.subject, ledgerWords(note));
    case RecordNote::Kind::RecordSpooled:
        return QCoreApplication::translate("StationView", "记录库 %1 未收下这条记录，已暂存在 %2，"
                                                          "记录库恢复后会自动送出。原因：%3")
            .arg(note.ledger, path, ledgerWords(note));
    // Two stores failed here, so two reasons are given: ledgerWords for the ledger and spoolDetail
    // for the spool file.
    case RecordNote::Kind::RecordLost:
        return QCoreApplication::translate("StationView", "这块板的记录丢失了：记录库 %1 未收下"
                                                          "（%2），暂存文件 %3 也未收下（%4）")
            .arg(note.ledger, ledgerWords(note), path, note.spoolDetail);
    case RecordNote::Kind::SpoolNotSent:
        return QCoreApplication::translate("StationView", "暂存在 %1 的记录未能送出：%2")
            .arg(path, notSentWords(note));
    case RecordNote::Kind::SpoolSent:
        return QCoreApplication::translate("StationView", "暂存在 %1 的 %n 条记录已送入记录库。",
                                           "", count)
            .arg(path);
    case RecordNote::Kind::SpoolForOtherLedgers:
        return QCoreApplication::translate("StationView",
                                           "暂存文件中有 %n 条记录属于另一个记录库；"
                                           "对那个记录库运行“tarnwell-cli ledger sync”可将其送出。",
                                           "", count);
    case RecordNote::Kind::SpoolUnreadable:
        return QCoreApplication::translate("StationView", "无法读取暂存文件 %1：%2")
            .arg(path, note.detail);
    }
    // A kind without a case above shows its raw detail.
    return note.detail;
}
