// The bootloader's command exchanges on a real line, against the simulated chip.
#include "BootCommands.h"
#include "BootFrames.h"
#include "ChipSim.h"
#include "GainTable.h"
#include "QtSerialLine.h"

#include <QTest>

using namespace std::chrono_literals;

class TestBootCommands : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void macRead();
    void gainWriteThenRead();
    void malformedGainSendsNothing();
    void silentChipGivesEmptyReply();

private:
    std::unique_ptr<ChipSim> m_chip;
    std::unique_ptr<QtSerialLine> m_line;
};

void TestBootCommands::init() {
    m_chip = std::make_unique<ChipSim>();
    const QStringList args = QString(QTest::currentTestFunction()) == "silentChipGivesEmptyReply"
                                 ? QStringList{"--bootloader", "--silent-after-switch"}
                                 : QStringList{"--bootloader", "--ready-interval", "100000"};
    QVERIFY2(m_chip->start(args), qPrintable(m_chip->errorString()));
    m_line = std::make_unique<QtSerialLine>(m_chip->portName());
    m_line->setBaudRate(115200);
    m_line->open();
    QVERIFY(m_chip->waitForEvent("host open", 5s));
}

void TestBootCommands::cleanup() {
    m_line.reset();
    m_chip.reset();
}

void TestBootCommands::macRead() {
    BootCommands commands(*m_line);
    const QString reply = commands.read_mac();
    QVERIFY2(reply.startsWith("MAC:") && reply.endsWith('\n'), qPrintable(reply));
    QVERIFY(m_chip->waitForEvent("mac", 5s));
    QCOMPARE(m_line->readTimeout(), std::chrono::milliseconds(1s));
}

void TestBootCommands::gainWriteThenRead() {
    BootCommands commands(*m_line);
    QString gain = defaultGainText();
    gain.replace(0, 4, "0x12"); // a table the chip does not hold yet
    const QString frame = commands.setGain(gain);
    QVERIFY(m_chip->waitForEvent("gain-write", 5s));
    // Characters 18 on of the frame text are the table; the chip reads it back after "G:".
    QCOMPARE(frame.mid(18, 56), QString("12667460") + QString("74").repeated(24));
    const QString reply = commands.getGain();
    QCOMPARE(reply.mid(2, 56), frame.mid(18, 56));
}

void TestBootCommands::malformedGainSendsNothing() {
    BootCommands commands(*m_line);
    QVERIFY_THROWS_EXCEPTION(Failure, commands.setGain("0x74, 0x66"));
    commands.read_mac();
    QVERIFY(m_chip->waitForEvent("mac", 5s));
    QVERIFY(m_chip->events()
                .filter(QRegularExpression("^(frame 215a|gain-write|bad-frame)"))
                .isEmpty());
}

void TestBootCommands::silentChipGivesEmptyReply() {
    BootCommands commands(*m_line);
    commands.putc(*BootFrames::baudRateFrame("115200"));
    QVERIFY(m_chip->waitForEvent("baud", 5s));
    m_line->discardInput();
    QCOMPARE(commands.read_mac(), QString());
}

QTEST_GUILESS_MAIN(TestBootCommands)
#include "tst_bootcommands.moc"
