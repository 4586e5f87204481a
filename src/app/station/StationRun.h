#pragma once

#include "production/RunRecords.h"
#include "production/Station.h"

#include <QObject>
#include <QSet>
#include <memory>

// One start of the production view's station, with the run's records (the report file and the
// ledger) opened before the first board and closed after the last.
class StationRun : public QObject {
    Q_OBJECT
public:
    struct Plan {
        FlashSettings flash; // with the image's content
        ImageInfo image;     // the content's name, size and hash
        QString glob;
        QString reportPath; // none when empty
        QString ledger;     // none when empty
        QString spoolPath;
        QSet<QString> leftAlone;
        Station::Clock clock; // the station's own when empty
    };

    // Throws RecordNoteFailure when the report file cannot be opened, PortWatcher::GlobRefusal
    // for a glob that names no ports, Failure naming any other thing that stops the start (a
    // port URL, the ledger's URL). Nothing has touched a port then.
    explicit StationRun(const Plan& plan, QObject* parent = nullptr);
    ~StationRun() override;

    Station& station() { return *m_station; }
    // Stops every board and waits for the last records. Returns what the user must know: the
    // records left only in the spool, or report lines lost; empty when all is kept.
    QString stop();

signals:
    // From the report or the ledger; queued onto the window's thread.
    void note(const RecordNote& note);
    // How many records wait in the spool for the ledger, each time that changes.
    void spoolHolds(qsizetype held, const QString& spoolPath);

private:
    std::unique_ptr<RunRecords> m_records;
    std::unique_ptr<Station> m_station;
    bool m_stopped = false;
};
