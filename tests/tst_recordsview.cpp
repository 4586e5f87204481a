// The records view against a small ledger: each grouping and range shows the rows and charts it
// should, a ledger that is not there says so, and a frozen database never holds the window.
#include "charts/BarChart.h"
#include "charts/ParetoChart.h"
#include "ledger/Ledger.h"
#include "records/RecordsView.h"

#include <QLabel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
using Grouping = RecordsQuery::Grouping;

// station, lot, operator, image, MAC, outcome, cause, start (UTC): six attempts on four boards
// over two days. Board 02 fails, then passes; the last attempt read no MAC, so it is no board.
const QStringList kAttempts{
    "A|L1|ann|fw1.img|AABBCCDDEE01|success||2026-03-02 09:10",
    "A|L1|ann|fw1.img|AABBCCDDEE02|failed|sync-timeout|2026-03-02 09:40",
    "A|L1|ann|fw1.img|AABBCCDDEE02|success||2026-03-02 10:05",
    "B|L2|bob|fw2.img|AABBCCDDEE03|failed|transfer-refused|2026-03-03 14:00",
    "B||bob|fw2.img|AABBCCDDEE04|success||2026-03-03 14:30",
    "B|L2||fw2.img||failed|sync-timeout|2026-03-03 15:00",
};

// The ledger counts days and hours in UTC.
QDateTime utcTime(const QString& text) {
    QDateTime time = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm"));
    time.setTimeSpec(Qt::UTC);
    return time;
}

std::optional<QString> optional(const QString& text) {
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

BoardRecord attemptOf(const QString& line) {
    const QStringList field = line.split(u'|');
    BoardRecord attempt;
    attempt.attemptKey = BoardRecord::newAttemptKey();
    attempt.station = field[0];
    attempt.lot = optional(field[1]);
    attempt.operatorName = optional(field[2]);
    attempt.port = QStringLiteral("/dev/ttyUSB0");
    attempt.image = QStringLiteral("/srv/images/") + field[3];
    attempt.imageSha256 = QString(64, u'a');
    attempt.mac = optional(field[4]);
    attempt.outcome = *outcomeFromName(field[5]);
    attempt.cause = optional(field[6]);
    attempt.startedAt = utcTime(field[7]);
    attempt.endedAt = attempt.startedAt.addSecs(40);
    attempt.seconds = 40;
    attempt.toolVersion = QStringLiteral("test");
    return attempt;
}

// Each row as "group|boards|attempts|passed|failed".
QStringList rowsOf(const QTableWidget& table) {
    QStringList rows;
    for (int row = 0; row < table.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < 5; ++column)
            cells.append(table.item(row, column)->text());
        rows.append(cells.join(u'|'));
    }
    return rows;
}

StationSettings stationWith(const QString& ledger) {
    StationSettings station;
    station.ledger = ledger;
    return station;
}

double sumOf(const QList<ChartBar>& bars) {
    double sum = 0;
    for (const ChartBar& bar : bars)
        sum += bar.value;
    return sum;
}

// A database server that takes the connection and never answers, until closed.
class FrozenServer {
public:
    FrozenServer() {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            ::listen(m_socket, 4) == 0 &&
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~FrozenServer() { close(); }
    int port() const { return m_port; }
    // The waiting connections are reset: the client gets its answer, an error.
    void close() {
        if (m_socket >= 0)
            ::close(m_socket);
        m_socket = -1;
    }

private:
    int m_socket = -1;
    int m_port = 0;
};
} // namespace

class TestRecordsView : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void showsTheBreakdown_data();
    void showsTheBreakdown();
    void chartsShowTheSameRecords();
    void badLedgerSaysWhy_data();
    void badLedgerSaysWhy();
    void frozenDatabaseNeverHoldsTheWindow();
    void cleanupTestCase();

private:
    QTemporaryDir m_dir;
    QString m_ledger;
};

void TestRecordsView::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_ledger = QStringLiteral("sqlite:") + m_dir.filePath(QStringLiteral("ledger.sqlite"));
    Ledger ledger(LedgerUrl::parse(m_ledger));
    for (const QString& line : kAttempts)
        QVERIFY(ledger.write(attemptOf(line)));
}

void TestRecordsView::showsTheBreakdown_data() {
    QTest::addColumn<int>("by");
    QTest::addColumn<QString>("since");
    QTest::addColumn<QString>("until");
    // "group|boards|attempts|passed|failed"; "-" is a group without a name. A board is counted
    // in the group of its first attempt; the attempt without a MAC counts only as an attempt.
    QTest::addColumn<QStringList>("rows");
    const auto row = [](Grouping by, const char* since, const char* until, QStringList rows) {
        return std::make_tuple(int(by), QString(since), QString(until), rows);
    };
    const QList<std::pair<const char*, std::tuple<int, QString, QString, QStringList>>> cases{
        {"by station", row(Grouping::Station, "", "", {"A|2|3|2|0", "B|2|3|1|1"})},
        {"by port", row(Grouping::Port, "", "", {"/dev/ttyUSB0|4|6|3|1"})},
        {"by lot", row(Grouping::Lot, "", "", {"-|1|1|1|0", "L1|2|3|2|0", "L2|1|2|0|1"})},
        {"by operator",
         row(Grouping::Operator, "", "", {"-|0|1|0|0", "ann|2|3|2|0", "bob|2|2|1|1"})},
        {"by image", row(Grouping::Image, "", "",
                         {"/srv/images/fw1.img|2|3|2|0", "/srv/images/fw2.img|2|3|1|1"})},
        {"by day", row(Grouping::Day, "", "", {"2026-03-02|2|3|2|0", "2026-03-03|2|3|1|1"})},
        {"by hour", row(Grouping::Hour, "", "",
                        {"2026-03-02 09:00|2|2|2|0", "2026-03-02 10:00|0|1|0|0",
                         "2026-03-03 14:00|2|2|1|1", "2026-03-03 15:00|0|1|0|0"})},
        {"since, open end", row(Grouping::Station, "2026-03-03 00:00", "", {"B|2|3|1|1"})},
        {"until, open start", row(Grouping::Station, "", "2026-03-02 09:30", {"A|1|1|1|0"})},
        {"since and until", row(Grouping::Station, "2026-03-02 10:00", "2026-03-03 14:15",
                                {"A|1|1|1|0", "B|1|1|0|1"})},
        {"a range with nothing", row(Grouping::Lot, "2027-01-01 00:00", "", {})},
    };
    for (const auto& [name, values] : cases) {
        const auto& [by, since, until, rows] = values;
        QTest::newRow(name) << by << since << until << rows;
    }
}

void TestRecordsView::showsTheBreakdown() {
    QFETCH(int, by);
    QFETCH(QString, since);
    QFETCH(QString, until);
    QFETCH(QStringList, rows);
    RecordsView view(StationSettings{});
    view.load({m_ledger, utcTime(since), utcTime(until), Grouping(by)});
    QVERIFY(QTest::qWaitFor([&] { return !view.isLoading(); }));
    QVERIFY2(view.status()->styleSheet().isEmpty(), qPrintable(view.status()->text()));
    rows.replaceInStrings(QRegularExpression(QStringLiteral("^-")), RecordsView::unnamedGroup());
    QCOMPARE(rowsOf(*view.table()), rows);
    // The form shows what was read, so that Show reads it again.
    const RecordsQuery shown = view.queryFromForm();
    QCOMPARE(int(shown.by), by);
    QCOMPARE(shown.since, utcTime(since));
    QCOMPARE(shown.until, utcTime(until));
}

// The charts are fed the same records as the table: passed boards over time (each in the hour
// of its first attempt), the yield of each group, the failed attempts by cause (the attempt
// without a MAC too).
void TestRecordsView::chartsShowTheSameRecords() {
    RecordsView view(stationWith(m_ledger));
    view.load({m_ledger, {}, {}, Grouping::Station});
    QVERIFY(QTest::qWaitFor([&] { return !view.isLoading(); }));
    // 09:00 on the first day to 15:00 on the next, empty hours too.
    QCOMPARE(view.boardsOverTime().bars().size(), 31);
    QCOMPARE(sumOf(view.boardsOverTime().bars()), 3.0);
    QCOMPARE(view.boardsOverTime().bars().first().value, 2.0);
    const QList<ChartBar> yields = view.yieldByGroup().bars();
    QCOMPARE(yields.size(), 2);
    QCOMPARE(yields[0].label, QStringLiteral("A"));
    QCOMPARE(yields[0].value, 0.5);
    QCOMPARE(yields[1].value, 0.5);
    const QList<ChartBar> causes = view.causes().bars();
    QCOMPARE(causes.size(), 2);
    QCOMPARE(causes[0].label, QStringLiteral("sync-timeout"));
    QCOMPARE(causes[0].value, 2.0);
    QCOMPARE(causes[1].label, QStringLiteral("transfer-refused"));
    QCOMPARE(causes[1].value, 1.0);
}

// A ledger that is not there is named, nothing is created, and the view stays ready.
void TestRecordsView::badLedgerSaysWhy_data() {
    QTest::addColumn<QString>("ledger");
    QTest::addColumn<QString>("named");
    QTest::newRow("no such file") << "sqlite:%1/missing.sqlite"
                                  << "missing.sqlite";
    QTest::newRow("no such folder") << "%1/nowhere/ledger.sqlite"
                                    << "nowhere";
    QTest::newRow("no database in the URL") << "postgresql://localhost"
                                            << "postgresql";
}

void TestRecordsView::badLedgerSaysWhy() {
    QFETCH(QString, ledger);
    QFETCH(QString, named);
    ledger.replace(QStringLiteral("%1"), m_dir.path());
    RecordsView view(stationWith(m_ledger));
    view.load({m_ledger, {}, {}, Grouping::Station});
    QVERIFY(QTest::qWaitFor([&] { return !view.isLoading(); }));
    QVERIFY(view.table()->rowCount() > 0);
    view.load({ledger, {}, {}, Grouping::Station});
    QVERIFY(QTest::qWaitFor([&] { return !view.isLoading(); }));
    QVERIFY2(view.status()->text().contains(named), qPrintable(view.status()->text()));
    QVERIFY(!view.status()->styleSheet().isEmpty());
    QCOMPARE(view.table()->rowCount(), 0);
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("missing.sqlite"))));
}

// The read waits on a server that never answers: the window keeps running, closes at once, and
// the abandoned read ends on its own once the server goes.
void TestRecordsView::frozenDatabaseNeverHoldsTheWindow() {
    FrozenServer server;
    QVERIFY(server.port() > 0);
    QVERIFY(QTest::qWaitFor([] { return RecordsLoader::readsRunning() == 0; }));
    auto view = std::make_unique<RecordsView>(StationSettings{});
    view->show();
    view->load({QStringLiteral("postgresql://tester@127.0.0.1:%1/records").arg(server.port()),
                {},
                {},
                Grouping::Station});
    QVERIFY(view->isLoading());
    bool ticked = false;
    QTimer::singleShot(0, view.get(), [&] { ticked = true; });
    QVERIFY(QTest::qWaitFor([&] { return ticked; }));
    QVERIFY(view->isLoading());
    QCOMPARE(RecordsLoader::readsRunning(), 1);
    view->close();
    view.reset();
    QCOMPARE(RecordsLoader::readsRunning(), 1);
    server.close();
    QVERIFY(QTest::qWaitFor([&] { return RecordsLoader::readsRunning() == 0; }, 30000));
}

// No read may outlive the test's database connections.
void TestRecordsView::cleanupTestCase() {
    QVERIFY(QTest::qWaitFor([] { return RecordsLoader::readsRunning() == 0; }, 30000));
}

QTEST_MAIN(TestRecordsView)
#include "tst_recordsview.moc"
