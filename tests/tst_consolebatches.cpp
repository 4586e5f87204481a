// Console reads handed to their receiver in bounded batches, in order, with nothing lost, and
// no more batches on their way at once than the receiver allows.
#include "worker/ConsoleBatches.h"
#include "worker/ConsoleFeed.h"

#include <QTest>

using Chunks = QList<QByteArray>;

class TestConsoleBatches : public QObject {
    Q_OBJECT
private slots:
    void batches_data();
    void batches();
    void batchesAhead_data();
    void batchesAhead();
};

void TestConsoleBatches::batches_data() {
    QTest::addColumn<Chunks>("appended");
    QTest::addColumn<int>("maxSize");
    QTest::addColumn<Chunks>("taken");

    QTest::newRow("all within the limit") << Chunks{"ab", "cd"} << 10 << Chunks{"abcd"};
    QTest::newRow("split at read boundaries")
        << Chunks{"abc", "def", "gh"} << 6 << Chunks{"abcdef", "gh"};
    QTest::newRow("oversized read goes whole")
        << Chunks{"abcdefgh", "ij"} << 4 << Chunks{"abcdefgh", "ij"};
    QTest::newRow("empty read queues nothing") << Chunks{"", "x", ""} << 4 << Chunks{"x"};
}

void TestConsoleBatches::batches() {
    QFETCH(Chunks, appended);
    QFETCH(int, maxSize);
    QFETCH(Chunks, taken);
    ConsoleBatches queue;
    qsizetype appendedSize = 0;
    for (const QByteArray& bytes : appended) {
        queue.append(bytes);
        appendedSize += bytes.size();
    }
    QCOMPARE(queue.size(), appendedSize);
    Chunks batches;
    while (!queue.isEmpty())
        batches << queue.takeBatch(maxSize);
    QCOMPARE(batches, taken);
    QCOMPARE(queue.size(), 0);
}

void TestConsoleBatches::batchesAhead_data() {
    QTest::addColumn<int>("ahead");
    QTest::addColumn<QList<int>>("publishedPerTake"); // after the start, then after each take

    QTest::newRow("one at a time") << 1 << QList<int>{1, 1, 1, 0};
    QTest::newRow("two ahead") << 2 << QList<int>{2, 1, 0, 0};
}

// A receiver gets another batch only once it has taken one, however much waits; a forced
// publish hands out the rest at once.
void TestConsoleBatches::batchesAhead() {
    QFETCH(int, ahead);
    QFETCH(QList<int>, publishedPerTake);
    ConsoleFeed feed;
    feed.setBatchesAhead(ahead);
    // Reads too large to share a batch, each one worth publishing at once.
    const QByteArray read(200 * 1024, 'r');
    for (int i = 0; i < 3; ++i)
        feed.take(read);
    QList<QByteArray> published;
    const auto publish = [&](const QByteArray& batch) {
        published << batch;
    };
    QList<int> counts;
    qsizetype taken = 0;
    for (int step = 0; step < publishedPerTake.size(); ++step) {
        const qsizetype before = published.size();
        feed.publish(publish, false);
        counts << int(published.size() - before);
        if (taken < published.size()) {
            feed.batchTaken();
            ++taken;
        }
    }
    QCOMPARE(counts, publishedPerTake);
    QCOMPARE(published, QList<QByteArray>(3, read));

    ConsoleFeed forced;
    forced.setBatchesAhead(ahead);
    for (int i = 0; i < 3; ++i)
        forced.take(read);
    published.clear();
    forced.publish(publish, true);
    QCOMPARE(published.size(), 3);
}

QTEST_APPLESS_MAIN(TestConsoleBatches)
#include "tst_consolebatches.moc"
