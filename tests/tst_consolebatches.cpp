// Console text handed to the screen in bounded batches, in order, with nothing lost.
#include "worker/ConsoleBatches.h"

#include <QTest>

class TestConsoleBatches : public QObject {
    Q_OBJECT
private slots:
    void batches_data();
    void batches();
};

void TestConsoleBatches::batches_data() {
    QTest::addColumn<QStringList>("appended");
    QTest::addColumn<int>("maxSize");
    QTest::addColumn<QStringList>("taken");

    QTest::newRow("all within the limit") << QStringList{"ab", "cd"} << 10 << QStringList{"abcd"};
    QTest::newRow("split at chunk boundaries")
        << QStringList{"abc", "def", "gh"} << 6 << QStringList{"abcdef", "gh"};
    QTest::newRow("oversized chunk goes whole")
        << QStringList{"abcdefgh", "ij"} << 4 << QStringList{"abcdefgh", "ij"};
    QTest::newRow("empty text queues nothing") << QStringList{"", "x", ""} << 4 << QStringList{"x"};
}

void TestConsoleBatches::batches() {
    QFETCH(QStringList, appended);
    QFETCH(int, maxSize);
    QFETCH(QStringList, taken);
    ConsoleBatches queue;
    for (const QString& text : appended)
        queue.append(text);
    QStringList batches;
    while (!queue.isEmpty())
        batches << queue.takeBatch(maxSize);
    QCOMPARE(batches, taken);
}

QTEST_APPLESS_MAIN(TestConsoleBatches)
#include "tst_consolebatches.moc"
