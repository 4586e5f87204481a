#pragma once

#include "board/BoardRecord.h"

#include <QList>

// Board attempts of known content, for the ledger's tests.
namespace LedgerFixtures {
inline QDateTime at(const char* isoTime) {
    return QDateTime::fromString(QString::fromLatin1(isoTime), Qt::ISODateWithMs);
}

// Every column set, some with commas, quotes, line breaks and non-ASCII text.
inline BoardRecord fullRecord() {
    BoardRecord r;
    r.attemptKey = QStringLiteral("7d1c0a52-3f7e-4c1b-9a55-0e2b8f6d1a01");
    r.station = QStringLiteral("line-1");
    r.operatorName = QStringLiteral("Zoë");
    r.lot = QStringLiteral("L-0042");
    r.port = QStringLiteral("/dev/ttyUSB0");
    r.adapter.id = QStringLiteral("1a86:7523 5A7B0C");
    r.adapter.usbSerial = QStringLiteral("5A7B0C");
    r.adapter.usbLocation = QStringLiteral("1-1.4");
    r.mac = QStringLiteral("28D0F5A1B2C3");
    r.macReply = QStringLiteral("MAC:28D0F5A1B2C3");
    r.stage = QStringLiteral("boot");
    r.image = QStringLiteral("/srv/fw/app.fls");
    r.imageSize = 5000000000LL;
    r.imageSha256 = QString(64, 'a');
    r.gainBefore = QStringLiteral("0x74, 0x66");
    r.gainAfter = QStringLiteral("0x70, 0x60");
    r.speed = 2000000;
    r.tries = 3;
    r.startedAt = at("2026-03-01T08:00:00.123Z");
    r.endedAt = at("2026-03-01T08:00:42.456Z");
    r.seconds = 42.333;
    r.outcome = BoardOutcome::NotBooted;
    r.error = QStringLiteral("\"ready\", not seen\nlast: rst");
    r.cause = QStringLiteral("not-booted");
    r.toolVersion = QStringLiteral("1.0.1");
    return r;
}

// Only the columns that may not be null.
inline BoardRecord bareRecord() {
    BoardRecord r;
    r.attemptKey = QStringLiteral("attempt-bare");
    r.station = QStringLiteral("line-2");
    r.port = QStringLiteral("/dev/pts/3");
    r.image = QStringLiteral("/srv/fw/app.img");
    r.imageSize = 1;
    r.imageSha256 = QString(64, 'b');
    r.startedAt = at("2026-03-01T09:00:00.000Z");
    r.endedAt = at("2026-03-01T09:00:01.000Z");
    r.seconds = 1;
    r.outcome = BoardOutcome::Success;
    r.toolVersion = QStringLiteral("1.0.1");
    return r;
}

inline BoardRecord attempt(const char* key, const char* station, const char* port,
                           std::optional<QString> mac, BoardOutcome outcome,
                           std::optional<QString> stage, const char* start, const char* end) {
    BoardRecord r = bareRecord();
    r.attemptKey = QString::fromLatin1(key);
    r.station = QString::fromLatin1(station);
    r.port = QString::fromLatin1(port);
    r.mac = std::move(mac);
    r.outcome = outcome;
    r.stage = std::move(stage);
    r.startedAt = at(start);
    r.endedAt = at(end);
    r.seconds = r.startedAt.msecsTo(r.endedAt) / 1000.0;
    if (outcome != BoardOutcome::Success)
        r.error =
            QStringLiteral("failed, \"%1\"\nsee log").arg(r.stage.value_or(QStringLiteral("?")));
    return r;
}

// A morning on two stations: board B passes at its second attempt, C never boots, one board
// gives no MAC, A is skipped when seen again on line-2, D passes after half an hour. The adapter
// on line-1's /dev/ttyUSB1 sits in USB socket 1-1.4.
inline QList<BoardRecord> morning() {
    const QString a = QStringLiteral("28D0F5000001"), b = QStringLiteral("28D0F5000002"),
                  c = QStringLiteral("28D0F5000003"), d = QStringLiteral("28D0F5000004");
    using O = BoardOutcome;
    QList<BoardRecord> attempts{
        attempt("k1", "line-1", "/dev/ttyUSB0", a, O::Success, std::nullopt,
                "2026-03-01T08:00:00.000Z", "2026-03-01T08:01:00.000Z"),
        attempt("k2", "line-1", "/dev/ttyUSB1", b, O::Failed, QStringLiteral("download"),
                "2026-03-01T08:02:00.000Z", "2026-03-01T08:03:00.000Z"),
        attempt("k3", "line-1", "/dev/ttyUSB1", b, O::Success, std::nullopt,
                "2026-03-01T08:04:00.000Z", "2026-03-01T08:05:00.000Z"),
        attempt("k4", "line-2", "/dev/ttyUSB0", c, O::NotBooted, QStringLiteral("boot"),
                "2026-03-01T08:10:00.000Z", "2026-03-01T08:11:00.000Z"),
        attempt("k5", "line-2", "/dev/ttyUSB0", std::nullopt, O::Failed, QStringLiteral("sync"),
                "2026-03-01T08:12:00.000Z", "2026-03-01T08:13:00.000Z"),
        attempt("k6", "line-2", "/dev/ttyUSB0", a, O::Skipped, std::nullopt,
                "2026-03-01T08:20:00.000Z", "2026-03-01T08:20:00.000Z"),
        attempt("k7", "line-1", "/dev/ttyUSB0", d, O::Success, std::nullopt,
                "2026-03-01T08:30:00.000Z", "2026-03-01T09:00:00.000Z"),
    };
    for (BoardRecord& r : attempts) {
        if (r.station == QLatin1String("line-1") && r.port == QLatin1String("/dev/ttyUSB1"))
            r.adapter.usbLocation = QStringLiteral("1-1.4");
    }
    return attempts;
}
// The morning in lots, and on into nine o'clock: lot L1 on line-1 (A, B, and a board that read
// no MAC but passed), lot L2 on line-2 (C, the board without a MAC, A skipped, and B failing
// again with a recorded cause), D in no lot. The last two attempts flash another image. The
// adapter in USB socket 1-1.4 has the serial number 5A7B0C.
inline QList<BoardRecord> day() {
    using O = BoardOutcome;
    QList<BoardRecord> attempts = morning();
    attempts << attempt("k8", "line-2", "/dev/ttyUSB1", QStringLiteral("28D0F5000002"), O::Failed,
                        QStringLiteral("rom"), "2026-03-01T09:10:00.000Z",
                        "2026-03-01T09:11:00.000Z")
             << attempt("k9", "line-1", "/dev/ttyUSB0", std::nullopt, O::Success, std::nullopt,
                        "2026-03-01T09:20:00.000Z", "2026-03-01T09:21:00.000Z");
    attempts[7].cause = QStringLiteral("sync-timeout");
    for (BoardRecord& r : attempts) {
        if (r.adapter.usbLocation)
            r.adapter.usbSerial = QStringLiteral("5A7B0C");
        if (r.attemptKey != QLatin1String("k7"))
            r.lot =
                r.station == QLatin1String("line-1") ? QStringLiteral("L1") : QStringLiteral("L2");
    }
    for (BoardRecord* r : {&attempts[7], &attempts[8]}) {
        r->image = QStringLiteral("/srv/fw/app-2.img");
        r->imageSha256 = QString(64, 'c');
    }
    return attempts;
}
} // namespace LedgerFixtures
