/*
 * Runs each ledger read in a new thread and passes on only the answer to the latest request.
 * load() gives the read a number; its signals come back through the loader's event loop, where the
 * number is compared with m_read. The list of threads is shared by all loaders and has no lock, so
 * they belong in one thread.
 */
#include "records/RecordsLoader.h"

#include "records/LedgerReader.h"
#include "values/Failure.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

using namespace std::chrono_literals;

QList<QPointer<QThread>> RecordsLoader::s_threads;

namespace {
// One read, living on its own thread; it knows nothing of the loader but the signals.
class LedgerRead : public QObject {
    Q_OBJECT
public:
    LedgerRead(quint64 number, RecordsQuery query)
        : m_number(number)
        , m_query(std::move(query)) {}

    void run() {
        try {
            emit loaded(m_number, LedgerReader::read(m_query));
        } catch (const Failure& failure) {
            emit failed(m_number, failure.text());
        } catch (const std::exception& error) {
            emit failed(m_number, QString::fromLocal8Bit(error.what()));
        }
        // Sent after an answer and after a failure alike: it quits the thread, whose end frees
        // both the thread and this object.
        emit done();
    }

signals:
    void loaded(quint64 number, const RecordsBreakdown& breakdown);
    void failed(quint64 number, const QString& message);
    void done();

private:
    quint64 m_number;
    RecordsQuery m_query;
};
} // namespace

RecordsLoader::RecordsLoader(QObject* parent)
    : QObject(parent) {}

RecordsLoader::~RecordsLoader() = default;

void RecordsLoader::load(const RecordsQuery& query) {
    cancel();
    m_loading = true;
    // No parent: an abandoned read outlives the loader and cleans up after itself.
    auto* thread = new QThread;
    // Takes the number m_read has now. On the first load cancel() makes it 1 and this read becomes
    // 2; any later load or cancel moves m_read on, and answer 2 no longer matches.
    auto* read = new LedgerRead(++m_read, query);
    read->moveToThread(thread);
    connect(thread, &QThread::started, read, &LedgerRead::run);
    connect(read, &LedgerRead::loaded, this, &RecordsLoader::onLoaded);
    connect(read, &LedgerRead::failed, this, &RecordsLoader::onFailed);
    connect(read, &LedgerRead::done, thread, &QThread::quit);
    // Qt still carries out deferred deletions while a thread finishes, so the read is freed
    // although its event loop has ended.
    connect(thread, &QThread::finished, read, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // A static initialiser runs once, so however many loads and loaders there are, the exit waits
    // once.
    static const bool waitsAtQuit =
        connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] { waitForAbandonedReads(5s); });
    Q_UNUSED(waitsAtQuit);
    s_threads.removeAll(nullptr);
    s_threads.append(thread);
    thread->start();
}

int RecordsLoader::readsRunning() {
    return int(
        std::count_if(s_threads.cbegin(), s_threads.cend(), [](const QPointer<QThread>& thread) {
            return thread && thread->isRunning();
        }));
}

void RecordsLoader::waitForAbandonedReads(std::chrono::milliseconds longest) {
    // One deadline for all threads together: if the first takes 3 of 5 seconds, the others share
    // the remaining 2.
    const QDeadlineTimer deadline(longest);
    for (const QPointer<QThread>& thread : std::as_const(s_threads)) {
        if (thread)
            thread->wait(deadline);
    }
}

void RecordsLoader::cancel() {
    ++m_read;
    m_loading = false;
}

void RecordsLoader::onLoaded(quint64 read, const RecordsBreakdown& breakdown) {
    if (read != m_read)
        return;
    m_loading = false;
    emit loaded(breakdown);
}

void RecordsLoader::onFailed(quint64 read, const QString& message) {
    if (read != m_read)
        return;
    m_loading = false;
    emit failed(message);
}

#include "RecordsLoader.moc"
