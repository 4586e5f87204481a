#pragma once

#include "records/RecordsQuery.h"

#include <QObject>
#include <QPointer>
#include <chrono>

class QThread;

// Reads the ledger on a thread of its own, so that a slow or frozen database never freezes the
// window. A read that is cancelled, replaced or outlived by the loader is abandoned, never
// waited for: its thread ends whenever the database lets it, and its answer goes nowhere.
class RecordsLoader : public QObject {
    Q_OBJECT
public:
    explicit RecordsLoader(QObject* parent = nullptr);
    ~RecordsLoader() override;

    // Abandons a read still running.
    void load(const RecordsQuery& query);
    void cancel();
    bool isLoading() const { return m_loading; }
    // Reads still running in this process, abandoned ones included.
    static int readsRunning();
    // Waits at most `longest` for the abandoned reads, once no window is left to freeze: a
    // database connection torn down under a running read would crash the exit.
    static void waitForAbandonedReads(std::chrono::milliseconds longest);

signals:
    void loaded(const RecordsBreakdown& breakdown);
    void failed(const QString& message);

private:
    void onLoaded(quint64 read, const RecordsBreakdown& breakdown);
    void onFailed(quint64 read, const QString& message);

    quint64 m_read = 0; // the read whose answer is wanted
    bool m_loading = false;
    static QList<QPointer<QThread>> s_threads; // each gone once it has finished
};
