// The flasher end to end over a bad line: bits flipped on the way both ways, the chip's own hash
// of what it received the judge. Seeded, so every run meets the same damage.
#include "ChipSim.h"
#include "CliRun.h"
#include "TestFiles.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr qsizetype kImageBytes = 1024 * 1024;
constexpr int kSeedsPerRow = 5; // flashed side by side: most of a flash is waiting
constexpr auto kFlashLimit = 60s;

// One flasher against one simulated chip; both run while the others do.
struct Board {
    ChipSim chip;
    QProcess flasher;
};

} // namespace

class TestNoise : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void flash_data();
    void flash();

private:
    std::unique_ptr<Board> startBoard(const QStringList& line, int seed);

    QTemporaryDir m_dir;
    QString m_imagePath;
    QString m_summary; // the chip's event for this image received intact
};

void TestNoise::initTestCase() {
    QVERIFY(m_dir.isValid());
    const QByteArray image = randomImage(kImageBytes);
    m_imagePath = m_dir.filePath("firmware.img");
    QVERIFY(writeFile(m_imagePath, image));
    m_summary = QStringLiteral("image %1 bytes sha256 %2")
                    .arg(image.size())
                    .arg(QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex());
}

void TestNoise::flash_data() {
    QTest::addColumn<QStringList>("line");
    QTest::addColumn<int>("firstSeed"); // kSeedsPerRow seeds from here
    QTest::addColumn<bool>("intact");   // else nothing can pass

    for (int first = 1; first <= 20; first += kSeedsPerRow) {
        const QString name = QStringLiteral("BER 1e-5, seeds %1-%2").arg(first).arg(first + 4);
        QTest::newRow(qPrintable(name)) << QStringList{"--noise-ber", "1e-5"} << first << true;
    }
    // Ready bytes still get through, no 1 KiB block does.
    QTest::newRow("BER 1e-2") << QStringList{"--noise-ber", "1e-2"} << 1 << false;
}

std::unique_ptr<Board> TestNoise::startBoard(const QStringList& line, int seed) {
    auto board = std::make_unique<Board>();
    if (!board->chip.start(line + QStringList{"--bootloader", "--seed", QString::number(seed)}))
        return nullptr;
    board->flasher.start(
        QStringLiteral(CLI_PATH),
        {"flash", "-p", board->chip.portName(), "--sync-timeout", "5", "--no-reset", m_imagePath});
    return board;
}

void TestNoise::flash() {
    QFETCH(QStringList, line);
    QFETCH(int, firstSeed);
    QFETCH(bool, intact);
    std::vector<std::unique_ptr<Board>> boards;
    for (int seed = firstSeed; seed < firstSeed + kSeedsPerRow; ++seed) {
        boards.push_back(startBoard(line, seed));
        QVERIFY(boards.back());
    }
    for (std::size_t i = 0; i < boards.size(); ++i) {
        Board& board = *boards[i];
        const QString seed = QStringLiteral("seed %1: ").arg(firstSeed + int(i));
        QVERIFY2(board.flasher.waitForFinished(int(std::chrono::milliseconds(kFlashLimit).count())),
                 qPrintable(seed + "the flasher did not end"));
        const QByteArray out = board.flasher.readAllStandardError();
        const QString said = seed + board.flasher.readAllStandardOutput() + out;
        QVERIFY2(board.flasher.exitStatus() == QProcess::NormalExit, qPrintable(said));
        QVERIFY2((board.flasher.exitCode() == 0) == intact, qPrintable(said));
        QVERIFY2(out.contains("file success!") == intact, qPrintable(said));
        if (!intact) {
            QVERIFY2(board.flasher.exitCode() == 1, qPrintable(said));
            QVERIFY2(!board.chip.events().contains(m_summary), qPrintable(said));
            continue;
        }
        QVERIFY2(board.chip.waitForEvent(m_summary, 5s),
                 qPrintable(said + board.chip.events().filter("image ").join('\n')));
    }
}

QTEST_GUILESS_MAIN(TestNoise)
#include "tst_noise.moc"
