// The figures counted by hand for runs that go wrong in known ways, checked against the live
// tally of each run and against the ledger (SQLite and a throwaway PostgreSQL) given the same
// attempts and runs: each figure has one definition, so every place gives the same numbers.
#include "PostgresCluster.h"
#include "board/BoardReport.h"
#include "figures/BoardTally.h"
#include "ledger/Ledger.h"

#include <QTemporaryDir>
#include <QTest>

namespace {
using Attempt = BoardOutcome;

// One attempt: on a station's port, of a board known by the last digits of its MAC (0: the chip
// never answered), so many minutes after 08:00 UTC.
struct Step {
    int station; // 1 or 2: "line-1", "line-2"
    int port;
    int board;
    Attempt outcome;
    // Must fall inside a run of the same station, or runOf() stops the whole program.
    int minute;
};

// A station's run from Start to Stop, in minutes after 08:00, in one lot.
struct Run {
    int station;
    const char* lot;
    // The first minute belongs to the run and the last does not: with runs 0 to 30 and 30 to 60, a
    // step at minute 30 is in the second.
    int from;
    int to;
};

// The figures a row expects, in the order its braces give them: {8, 13, 8, 0, 3, 0, 0, 8} is 8
// boards, 13 attempts, 8 passed, 0 failed, 3 passed at first, none silent, none skipped, 8 an
// hour. In these rows passed and failed add up to the boards, and a board that never answered is
// among the failed.
struct Counted {
    int boards;
    int attempts;
    int passed;
    int failed;
    int firstPassed;
    int neverAnswered;
    int skipped;
    // Boards passed over the hours of the runs: 3 boards in runs of 60 and 30 minutes make 3 / 1.5
    // = 2.
    double perHour; // -1: none
};

// A fixed moment in UTC, so the reports do not depend on the clock or time zone of the machine.
const QDateTime kEight = QDateTime(QDate(2026, 3, 2), QTime(8, 0), Qt::UTC);

QString stationName(int station) {
    return QStringLiteral("line-%1").arg(station);
}

std::optional<FailureCause> causeOf(Attempt outcome, int board) {
    switch (outcome) {
    case Attempt::Success:
    case Attempt::Skipped:
        return std::nullopt;
    case Attempt::Interrupted:
        return FailureCause::Interrupted;
    case Attempt::NotBooted:
        return FailureCause::NotBooted;
    case Attempt::Failed:
        break;
    }
    // Board 0 never answered, so its failure is a sync timeout; a failure of a known board is
    // taken as a refused transfer.
    return board == 0 ? FailureCause::SyncTimeout : FailureCause::TransferRefused;
}

// The report the station makes of the step, in the run it falls in.
BoardReport reportOf(const Step& step, const Run& run, int number) {
    BoardReport report;
    // Both callers number the steps from 1 in list order, so a step carries the same key in the
    // live tally and in the ledger.
    report.attemptKey = QStringLiteral("attempt-%1").arg(number);
    report.labels = {stationName(step.station), QStringLiteral("op"), QString::fromLatin1(run.lot)};
    report.port = QStringLiteral("/dev/ttyUSB%1").arg(step.port);
    // The number is padded to six decimal digits: board 10 gives MAC:28D0F5000010. A silent board
    // leaves the reply unset, so the report has nothing but its port to tell it by.
    if (step.board != 0)
        report.facts.macReply =
            MacReply::parse(QStringLiteral("MAC:28D0F5%1").arg(step.board, 6, 10, QChar('0')));
    report.outcome = step.outcome;
    report.cause = causeOf(step.outcome, step.board);
    if (report.cause)
        report.error = FailureCauses::code(*report.cause);
    // An attempt lasts 30 seconds, so even one at minute 59 ends before a run that stops at 60.
    report.start = kEight.addSecs(step.minute * 60);
    report.end = report.start.addSecs(30);
    return report;
}

const Run& runOf(const Step& step, const QList<Run>& runs) {
    // The first run that fits wins. The reference returned points into the caller's list, which
    // must outlive it.
    for (const Run& run : runs) {
        if (run.station == step.station && step.minute >= run.from && step.minute < run.to)
            return run;
    }
    // A step outside the runs is a mistake in the table, not a result to compare, so the program
    // aborts here; the return below only satisfies the compiler.
    qFatal("step at minute %d on line-%d is in no run", step.minute, step.station);
    return runs.constFirst();
}

QString figuresText(const Counted& counted) {
    // Comparing the figures as one text makes a mismatch show all of them at once, and rounding
    // the rate to two decimals keeps floating-point noise out.
    return QStringLiteral("boards %1, attempts %2, passed %3, failed %4, first passed %5, never "
                          "answered %6, skipped %7, boards per hour %8")
        .arg(counted.boards)
        .arg(counted.attempts)
        .arg(counted.passed)
        .arg(counted.failed)
        .arg(counted.firstPassed)
        .arg(counted.neverAnswered)
        .arg(counted.skipped)
        .arg(counted.perHour < 0 ? QStringLiteral("-") : QString::number(counted.perHour, 'f', 2));
}

QString figuresText(const Figures& figures) {
    // A missing rate becomes -1, which the other overload prints as "-", so both sides of a
    // comparison are written alike.
    return figuresText(Counted{figures.boards, figures.attempts, figures.passed, figures.failed,
                               figures.firstPassed, figures.neverAnswered, figures.skipped,
                               figures.boardsPerHour().value_or(-1)});
}

// The runs' own tallies, as each station counted them while it ran, keyed by station and lot.
QMap<QStringList, Figures> liveTallies(const QList<Step>& steps, const QList<Run>& runs) {
    QMap<QStringList, BoardTally> tallies;
    int number = 0;
    for (const Step& step : steps) {
        const Run& run = runOf(step, runs);
        // The first step of a run creates its tally. Steps are counted in list order, and the rows
        // list them in order of time, as a station would see them.
        tallies[{stationName(run.station), QString::fromLatin1(run.lot)}].count(
            reportOf(step, run, ++number));
    }
    QMap<QStringList, Figures> figures;
    // Goes over the runs and not the tallies, so a run without steps still gets its figures. Two
    // runs with the same station and lot would overwrite each other here, so the rows keep that
    // pair unique.
    for (const Run& run : runs) {
        const QStringList key{stationName(run.station), QString::fromLatin1(run.lot)};
        // The length is given in seconds: a run from 0 to 30 passes 1800.
        figures[key] = tallies.value(key).figures((run.to - run.from) * 60.0);
    }
    return figures;
}

Figures sum(const QList<Figures>& parts) {
    Figures whole;
    // The rate of the whole must come from the summed boards and time, not from summed rates. With
    // two stations, line-1 passes 2 boards in an hour and line-2 one in half an hour: each has a
    // rate of 2, and the whole is 3 / 1.5 = 2, not 4.
    for (const Figures& part : parts)
        whole.add(part);
    return whole;
}
} // namespace

// The test data columns carry these types through QVariant, which needs them declared at global
// scope, outside the unnamed namespace, and before their first use.
Q_DECLARE_METATYPE(QList<Step>)
Q_DECLARE_METATYPE(QList<Run>)
Q_DECLARE_METATYPE(Counted)

class TestFigures : public QObject {
    Q_OBJECT

private:
    // Says why the PostgreSQL rows cannot run; an empty text means that they can.
    QString postgresUnavailable() const;

    QTemporaryDir m_dir;
    // Stays null where no server binaries are found.
    std::unique_ptr<PostgresCluster> m_postgres;
    // Numbers the ledgers, so each row begins with an empty one.
    int m_databases = 0;

private slots:
    void initTestCase();
    void cleanupTestCase();
    void countedByHand_data();
    void countedByHand();
};

void TestFigures::initTestCase() {
    QVERIFY(m_dir.isValid());
    // One cluster serves all the rows, each of which makes its own database in it.
    if (!PostgresCluster::serverBinaries().isEmpty())
        m_postgres = std::make_unique<PostgresCluster>();
    // Only a warning: the SQLite rows run without a server.
    if (const QString why = postgresUnavailable(); !why.isEmpty())
        qWarning("PostgreSQL rows skipped: %s", qPrintable(why));
}

void TestFigures::cleanupTestCase() {
    m_postgres.reset();
}

QString TestFigures::postgresUnavailable() const {
    if (!m_postgres)
        return QStringLiteral("no PostgreSQL server under /usr/lib/postgresql/*/bin");
    return m_postgres->error();
}

void TestFigures::countedByHand_data() {
    QTest::addColumn<bool>("postgres");
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<QList<Run>>("runs");
    // A board's last result decides: a success followed by a chip that did not boot gives passed 0
    // and failed 1, yet still 1 passed at first. An interrupted attempt counts as an attempt but
    // settles nothing, so a board with no other attempt is not among the boards.
    QTest::addColumn<Counted>("counted");
    using O = Attempt;
    // With a single run of one hour, the rate equals the number of boards passed.
    const QList<Run> hour{{1, "L1", 0, 60}};
    struct Case {
        const char* name;
        QList<Step> steps;
        QList<Run> runs;
        Counted counted;
    };
    // A silent attempt is credited to the next board that answers on the same port. In "a silent
    // board re-seated twice", both silent attempts on port 1 become board 9's, so there are 2
    // boards, 4 attempts and none that never answered; only board 10 passed at first. A board with
    // a MAC is followed from port to port. A skipped step is left out of the attempts.
    const QList<Case> cases{
        // Eight boards: three pass, board 3 stays silent, four are refused.
        {"eight boards, first round",
         {{1, 1, 1, O::Success, 1},
          {1, 2, 2, O::Success, 1},
          {1, 3, 0, O::Failed, 1},
          {1, 4, 4, O::Failed, 1},
          {1, 5, 5, O::Failed, 1},
          {1, 6, 6, O::Success, 1},
          {1, 7, 7, O::Failed, 1},
          {1, 8, 8, O::Failed, 1}},
         hour,
         {8, 8, 3, 5, 3, 1, 0, 3}},
        // ... then the five that failed re-seated with good chips: board 3 answers this time.
        {"eight boards, the failed re-seated",
         {{1, 1, 1, O::Success, 1},
          {1, 2, 2, O::Success, 1},
          {1, 3, 0, O::Failed, 1},
          {1, 4, 4, O::Failed, 1},
          {1, 5, 5, O::Failed, 1},
          {1, 6, 6, O::Success, 1},
          {1, 7, 7, O::Failed, 1},
          {1, 8, 8, O::Failed, 1},
          {1, 3, 3, O::Success, 10},
          {1, 4, 4, O::Success, 10},
          {1, 5, 5, O::Success, 10},
          {1, 7, 7, O::Success, 10},
          {1, 8, 8, O::Success, 10}},
         hour,
         {8, 13, 8, 0, 3, 0, 0, 8}},
        {"a silent board re-seated twice",
         {{1, 1, 0, O::Failed, 1},
          {1, 1, 0, O::Failed, 5},
          {1, 1, 9, O::Success, 9},
          {1, 2, 10, O::Success, 9}},
         hour,
         {2, 4, 2, 0, 1, 0, 0, 2}},
        {"a refused board re-seated on another port",
         {{1, 1, 1, O::Failed, 1}, {1, 2, 1, O::Success, 5}, {1, 1, 2, O::Success, 6}},
         hour,
         {2, 3, 2, 0, 1, 0, 0, 2}},
        {"a board that vanished mid-transfer",
         {{1, 1, 1, O::Failed, 1}, {1, 2, 2, O::Success, 1}},
         hour,
         {2, 2, 1, 1, 1, 0, 0, 1}},
        {"a board that passed, then failed a second flash",
         {{1, 1, 1, O::Success, 1}, {1, 1, 1, O::NotBooted, 20}},
         hour,
         {1, 2, 0, 1, 1, 0, 0, 0}},
        {"a skipped board",
         {{1, 1, 1, O::Success, 1}, {1, 2, 1, O::Skipped, 5}, {1, 2, 2, O::Success, 6}},
         hour,
         {2, 2, 2, 0, 2, 0, 1, 2}},
        {"an interrupted board, flashed again",
         {{1, 1, 1, O::Interrupted, 1}, {1, 1, 1, O::Success, 5}, {1, 2, 2, O::Interrupted, 59}},
         hour,
         {1, 3, 1, 0, 1, 0, 0, 1}},
        {"two lots",
         {{1, 1, 1, O::Success, 1},
          {1, 2, 2, O::Failed, 2},
          {1, 2, 2, O::Success, 4},
          {1, 1, 3, O::Success, 31},
          {1, 2, 4, O::Failed, 32}},
         {{1, "L1", 0, 30}, {1, "L2", 30, 60}},
         {4, 5, 3, 1, 2, 0, 0, 3}},
        {"two stations, a silent board on each port 1",
         {{1, 1, 0, O::Failed, 1},
          {2, 1, 0, O::Failed, 1},
          {1, 2, 1, O::Success, 2},
          {2, 2, 2, O::Failed, 2},
          {2, 2, 2, O::Success, 5},
          {1, 1, 3, O::Success, 6}},
         {{1, "L1", 0, 60}, {2, "L1", 0, 30}},
         {4, 6, 3, 1, 1, 1, 0, 2}},
    };
    for (const Case& one : cases) {
        // Each case gives two rows, such as "sqlite, two lots" and "postgresql, two lots", with
        // the same expected figures.
        for (const bool postgres : {false, true})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(
                postgres ? "postgresql" : "sqlite", QLatin1String(one.name))))
                << postgres << one.steps << one.runs << one.counted;
    }
}

void TestFigures::countedByHand() {
    QFETCH(bool, postgres);
    QFETCH(QList<Step>, steps);
    QFETCH(QList<Run>, runs);
    QFETCH(Counted, counted);
    const QMap<QStringList, Figures> live = liveTallies(steps, runs);
    // Checked before a database is chosen, so the live tally is tested even in a row that is
    // skipped below.
    QCOMPARE(figuresText(sum(live.values())), figuresText(counted));

    const QString name = QStringLiteral("ledger%1").arg(++m_databases);
    // Stays empty when there is no server or the database cannot be created; the row is then
    // skipped instead of failed.
    std::optional<LedgerUrl> url;
    if (!postgres)
        url = LedgerUrl::sqlite(m_dir.filePath(name + QStringLiteral(".sqlite")));
    else if (postgresUnavailable().isEmpty() && m_postgres->createDatabase(name))
        url = LedgerUrl::parse(m_postgres->url(name));
    if (!url)
        QSKIP(qPrintable("PostgreSQL unavailable: " + postgresUnavailable()));
    Ledger ledger(*url);
    const ImageInfo image{QStringLiteral("/srv/fw/app.img"), 1, QByteArray(64, 'c')};
    int number = 0;
    for (const Step& step : steps)
        QVERIFY(ledger.write(reportOf(step, runOf(step, runs), ++number).toRecord(image)));
    // The runs are written as well as the attempts, because the boards per hour need the time a
    // station was running, which the attempts alone do not tell.
    for (const Run& run : runs)
        QVERIFY(ledger.writeRun({QStringLiteral("run-%1-%2").arg(run.station).arg(run.from),
                                 stationName(run.station), QStringLiteral("op"),
                                 QString::fromLatin1(run.lot), image.path,
                                 QString::fromLatin1(image.sha256), kEight.addSecs(run.from * 60),
                                 kEight.addSecs(run.to * 60)}));
    StatsQuery byRun;
    // The order of the dimensions must match the keys of liveTallies(), station and then lot,
    // since each group's keys are looked up there below.
    byRun.by = {StatsDimension::Station, StatsDimension::Lot};
    const LedgerStats stats = ledger.stats(byRun);
    QCOMPARE(figuresText(stats.total), figuresText(counted));
    // The loop below sees only the groups the ledger returned; comparing the sizes also catches a
    // run that is absent.
    QCOMPARE(stats.groups.size(), live.size());
    for (const StatsGroup& group : stats.groups)
        QCOMPARE(figuresText(group), figuresText(live.value(group.keys)));
    // A selection numbers the boards' attempts again, within it: the same over all of them.
    StatsQuery selected;
    // 07:00, an hour before the earliest run can start, so the filter is in force but leaves
    // nothing out, and the total must not change.
    selected.filter.since = kEight.addSecs(-3600);
    QCOMPARE(figuresText(ledger.stats(selected).total), figuresText(counted));
}

QTEST_MAIN(TestFigures)
#include "tst_figures.moc"
