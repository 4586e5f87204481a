// The flasher on an adapter that cannot hold the fast speeds: with --fallback it restarts the
// chip into its bootloader and goes down the speeds until one works; without, it fails as ever.
#include "ChipSim.h"
#include "CliRun.h"
#include "TestFiles.h"
#include "ledger/Ledger.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace std::chrono_literals;

// Each row starts a fresh simulated chip that holds speeds only up to 921600, runs the
// command-line flasher on it and then checks the same count of tries in three places: the
// flasher's error output, its JSON report and its SQLite ledger.
class TestFallback : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void slowerSpeed_data();
    void slowerSpeed();

private:
    QTemporaryDir m_dir;
    QByteArray m_image;
};

void TestFallback::initTestCase() {
    QVERIFY(m_dir.isValid());
    // Both names hold the same bytes, so one hash serves whichever file a row flashes; the suffix
    // alone decides between the plain download and the full flash.
    m_image = randomImage(24 * 1024);
    for (const char* name : {"firmware.img", "firmware.fls"})
        QVERIFY(writeFile(m_dir.filePath(name), m_image));
}

void TestFallback::slowerSpeed_data() {
    QTest::addColumn<QString>("image");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("speed"); // the speed that worked; 0: none did
    QTest::addColumn<int>("tries");

    const QStringList resetBefore{"--before", "reset"};
    // Three tries mean two steps down: the first is at 2000000, the speed the rows without
    // fallback stay at, and the third at 921600.
    QTest::newRow("reset before, fallback")
        << "firmware.img" << resetBefore + QStringList{"--fallback"} << 921600 << 3;
    QTest::newRow("full flash, fallback")
        << "firmware.fls" << QStringList{"--fallback", "--keep-gain"} << 921600 << 3;
    // Starting at 1000000 leaves one step down to 921600, hence two tries and a single retry line.
    QTest::newRow("fallback from 1000000")
        << "firmware.img" << resetBefore + QStringList{"--fallback", "-b", "1000000"} << 921600
        << 2;
    QTest::newRow("reset before, no fallback") << "firmware.img" << resetBefore << 0 << 1;
    QTest::newRow("full flash, no fallback")
        << "firmware.fls" << QStringList{"--keep-gain"} << 0 << 1;
}

void TestFallback::slowerSpeed() {
    QFETCH(QString, image);
    QFETCH(QStringList, options);
    QFETCH(int, speed);
    QFETCH(int, tries);
    ChipSim chip;
    QVERIFY2(chip.start({"--max-baud", "921600", "--seed", "7", "--console-interval", "100"}),
             qPrintable(chip.errorString()));
    // Report and ledger are named after the row, so each run writes to a new ledger; the check for
    // exactly one attempt below depends on that.
    const QString report = m_dir.filePath(QString("%1.json").arg(QTest::currentDataTag()));
    const QString ledger = m_dir.filePath(QString("%1.sqlite").arg(QTest::currentDataTag()));
    const CliRun run = runCli(QStringList{"flash", "-p", chip.portName(), "--sync-timeout", "3",
                                          "--no-reset", "--report", report, "--ledger", ledger} +
                                  options + QStringList{m_dir.filePath(image)},
                              60s);
    const QString said = run.out + run.err;
    QCOMPARE(run.exitCode, speed ? 0 : 1);
    QVERIFY2(run.err.contains("file success!") == (speed != 0), qPrintable(said));
    // The first try prints no such line, so three tries leave two.
    QCOMPARE(int(run.err.count("Retry at ")), tries - 1);
    if (speed) {
        QVERIFY2(run.err.contains(QStringLiteral("Retry at %1 baud ...").arg(speed).toUtf8()),
                 qPrintable(said));
        const QByteArray hash = QCryptographicHash::hash(m_image, QCryptographicHash::Sha256);
        // The size and hash come from the chip's side, which shows that the image arrived whole at
        // the lower speed and not merely that the flasher said so.
        QVERIFY2(chip.waitForEvent(QStringLiteral("image %1 bytes sha256 %2")
                                       .arg(m_image.size())
                                       .arg(QString::fromLatin1(hash.toHex())),
                                   5s),
                 qPrintable(chip.events().join('\n')));
    }
    // A report that does not parse gives an empty object, whose tries read as 0; no row expects 0,
    // so that fails here too.
    const QJsonObject line = QJsonDocument::fromJson(readFile(report)).object();
    QCOMPARE(line.value("tries").toInt(), tries);
    if (speed)
        QCOMPARE(line.value("speed").toInt(), speed);
    const QList<BoardRecord> rows = Ledger(LedgerUrl::sqlite(ledger)).attempts();
    QCOMPARE(rows.size(), 1);
    // Compared as optionals, so a column left unset fails just as a wrong number does.
    QCOMPARE(rows.first().tries, std::optional<qint32>(tries));
    // A failed board keeps the speed it was last tried at.
    QCOMPARE(rows.first().speed, std::optional<qint32>(speed ? speed : 2000000));
}

QTEST_GUILESS_MAIN(TestFallback)
#include "tst_fallback.moc"
