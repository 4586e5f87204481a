// The bootloader's command exchanges on a real line, against the simulated chip.
#include "ChipSim.h"
#include "link/BootFrames.h"
#include "link/BootloaderLink.h"
#include "link/QtSerialLine.h"
#include "values/GainTable.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {
// Swallows the reports a BootloaderLink makes, as these tests judge by replies, chip events and
// m_facts.
class QuietSink : public ProcedureSink {
public:
    void reportMessage(const QString&) override {}
    void reportProgress(int) override {}
    void reportTransfer(qint64, qint64) override {}
};
} // namespace

class TestBootloaderLink : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void macRead();
    void gainWriteThenRead();
    void silentChipGivesEmptyReply();

private:
    // Call it after init(), since it dereferences m_chip and m_line. What the link learns about
    // the chip lands in m_facts, which outlives the link.
    BootloaderLink link() {
        return {*m_line, m_chip->portName(), m_limits, m_sink, m_stop, m_facts};
    }

    std::unique_ptr<ChipSim> m_chip;
    std::unique_ptr<QtSerialLine> m_line;
    ProcedureLimits m_limits;
    QuietSink m_sink;
    StopSignal m_stop;
    ChipFacts m_facts;
};

void TestBootloaderLink::init() {
    m_chip = std::make_unique<ChipSim>();
    // During init() currentTestFunction() already names the test about to run, so one fixture can
    // start two kinds of chip. The long ready interval keeps ready bytes from mixing with the
    // replies.
    const QStringList args = QString(QTest::currentTestFunction()) == "silentChipGivesEmptyReply"
                                 ? QStringList{"--bootloader", "--silent-after-switch"}
                                 : QStringList{"--bootloader", "--ready-interval", "100000"};
    QVERIFY2(m_chip->start(args), qPrintable(m_chip->errorString()));
    m_line = std::make_unique<QtSerialLine>(m_chip->portName());
    m_line->setBaudRate(115200);
    m_line->open();
    // A test may send at once, so the chip must have noticed the host first.
    QVERIFY(m_chip->waitForEvent("host open", 5s));
}

void TestBootloaderLink::cleanup() {
    // The line goes before the chip, whose port it has open.
    m_line.reset();
    m_chip.reset();
    // The tests share this object; a stage left over from one would let the next pass without
    // learning it.
    m_facts = {};
}

void TestBootloaderLink::macRead() {
    const MacReply reply = link().readMac();
    QVERIFY2(reply.line.startsWith("MAC:") && reply.received.endsWith('\n'),
             qPrintable(reply.received));
    QVERIFY(reply.mac.has_value());
    QVERIFY(m_chip->waitForEvent("mac", 5s));
    QCOMPARE(m_line->readTimeout(), std::chrono::milliseconds(1s));
    QCOMPARE(m_facts.stage, std::optional<ChipStage>(ChipStage::SecureBoot));
}

void TestBootloaderLink::gainWriteThenRead() {
    QString gain = defaultGainText();
    // Four characters are one byte of the text: the first 0x74 becomes 0x12.
    gain.replace(0, 4, "0x12"); // a table the chip does not hold yet
    const GainTable table = GainTable::fromText(gain);
    BootloaderLink bootloader = link();
    bootloader.writeGain(table);
    QVERIFY(m_chip->waitForEvent("gain-write", 5s));
    // Three runs of 28 bytes, 84 in all; the changed byte shows in the first run alone.
    QCOMPARE(table.shownInLog(), "12667460" + QString("74").repeated(24) +
                                     QString("74667460" + QString("74").repeated(24)).repeated(2));
    const std::optional<GainTable> readBack = GainTable::fromReply(bootloader.readGainReply());
    QVERIFY(readBack.has_value());
    QCOMPARE(readBack->hex(), table.hex());
}

void TestBootloaderLink::silentChipGivesEmptyReply() {
    BootloaderLink bootloader = link();
    bootloader.send(BootFrames::baudRateFrame(UpgradeSpeed::Baud115200));
    QVERIFY(m_chip->waitForEvent("baud", 5s));
    // Bytes that came before the chip fell silent would otherwise count as a reply.
    m_line->discardInput();
    const MacReply reply = bootloader.readMac();
    QVERIFY(!reply.answered());
    // Only the ROM stage leaves a MAC read unanswered.
    QCOMPARE(m_facts.stage, std::optional(ChipStage::Rom));
}

QTEST_GUILESS_MAIN(TestBootloaderLink)
#include "tst_bootloaderlink.moc"
