// Console reads handed to their receiver in bounded batches, in order, with nothing lost.
#include "worker/ConsoleBatches.h"

#include <QTest>

using Chunks = QList<QByteArray>;

class TestConsoleBatches : public QObject {
    Q_OBJECT
private slots:
    void batches_data();
    void batches();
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

QTEST_APPLESS_MAIN(TestConsoleBatches)
#include "tst_consolebatches.moc"
