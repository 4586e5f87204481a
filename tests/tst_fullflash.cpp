// The full flash and the reset sync: the worker against the simulated chip, which starts in
// its firmware, over a real pseudo-terminal.
#include "ChipSim.h"
#include "TestFiles.h"
#include "WorkerRun.h"
#include "values/GainTable.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using Worker::State;

namespace {
// The simulated chip's answer while in secure boot. The same address appears below without dashes
// in the parsed facts, and after "ROM:" when the chip is in its ROM stage.
const QString kMac = QStringLiteral("MAC:28-6D-CD-01-02-03");
// The chip's own table is the first-run default; this one differs in its first byte.
const QString kNewGain = QString(defaultGainText()).replace(0, 4, QStringLiteral("0x12"));
// The first 28 bytes of the new table: 4 bytes and then 24 times 74, so 56 hex digits. That is
// where the 56 in the checks below comes from.
const QString kNewGainHex = QStringLiteral("12667460") + QStringLiteral("74").repeated(24);

// The events that show the procedure's steps, in the chip's order.
QStringList steps(ChipSim& chip) {
    // The $ belongs to the erase events alone, which must match to their end; the others match by
    // their beginning, whatever values follow.
    static const QRegularExpression step(
        "^(restart soft|esc|mac|gain-read|gain-write|erase (flash|secboot)$|baud|xmodem)");
    QStringList found;
    // The bool serves as the index of the last word to keep: 1 keeps two words, as in "erase
    // flash" or "restart soft", and 0 keeps one, so a gain-write event loses its table.
    for (const QString& event : chip.events().filter(step))
        found << event.section(' ', 0, event.startsWith("erase") || event.startsWith("restart"));
    return found;
}

// The cause's code, empty for a success: what the tables below compare.
QString causeOf(const std::optional<Outcome>& outcome) {
    // A download that reported no outcome gets a text that matches no row, so it fails the
    // comparison and is not taken for a success.
    if (!outcome)
        return QStringLiteral("no end");
    return outcome->cause() ? FailureCauses::code(*outcome->cause()) : QString();
}
} // namespace

// Each data row starts its own simulated chip and its own worker, opens the port as a console
// first and then asks for the download, so the worker has to take the port over from the console
// and give it back.
class TestFullFlash : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void fullFlash_data();
    void fullFlash();
    void failures_data();
    void failures();
    void causeAndStage_data();
    void causeAndStage();
    void gainBackup_data();
    void gainBackup();
    void liveDownloadWithReset_data();
    void liveDownloadWithReset();

private:
    QTemporaryDir m_dir;
};

void TestFullFlash::initTestCase() {
    QVERIFY(m_dir.isValid());
}

void TestFullFlash::fullFlash_data() {
    QTest::addColumn<QStringList>("chipArgs");
    QTest::addColumn<bool>("erase");
    QTest::addColumn<QString>("imageName");
    QTest::addColumn<QStringList>("expected");

    // The start is the same in all rows: the chip is restarted, caught with ESC, asked for its
    // MAC, and its gain table is read before it is written.
    const QStringList sync{"restart soft", "esc", "mac", "gain-read", "gain-write"};
    const QStringList transfer{"baud", "xmodem"};
    // Ticking erase adds the flash erase and one more MAC read after it. The secure-boot erase
    // depends on the chip's stage and not on the box, so it is in both secure-boot rows and in
    // neither ROM row. The rows also vary the case of the suffix, which must not matter.
    QTest::newRow("secure boot, erase ticked")
        << QStringList{} << true << "firmware.fls"
        << sync + QStringList{"mac", "erase secboot", "erase flash", "mac", "mac"} + transfer;
    QTest::newRow("secure boot, no erase")
        << QStringList{} << false << "firmware.FLS"
        << sync + QStringList{"mac", "erase secboot", "mac"} + transfer;
    QTest::newRow("ROM stage, erase ticked")
        << QStringList{"--rom-stage"} << true << "firmware.Fls"
        << sync + QStringList{"mac", "erase flash", "mac", "mac"} + transfer;
    QTest::newRow("ROM stage, no erase") << QStringList{"--rom-stage"} << false << "firmware.fls"
                                         << sync + QStringList{"mac", "mac"} + transfer;
}

void TestFullFlash::fullFlash() {
    QFETCH(QStringList, chipArgs);
    QFETCH(bool, erase);
    QFETCH(QString, imageName);
    QFETCH(QStringList, expected);
    const QString received = m_dir.filePath("received.bin");
    // Removes the image of the row before, so an old file cannot pass for a new one.
    QFile::remove(received);
    ChipSim chip;
    QVERIFY(chip.start(QStringList{"--image-out", received, "--erase-seconds", "0.3"} + chipArgs));
    const QByteArray image = randomImage(3000);
    const QString path = m_dir.filePath(imageName);
    QVERIFY(writeFile(path, image));

    WorkerRun flasher;
    QVERIFY(flasher.open(chip.portName()));
    DownloadOptions options;
    options.eraseFlash = erase;
    options.gainBackupPath = m_dir.filePath("backup.txt");
    // A default Outcome is the success value, so a failure of whatever cause differs from it.
    QCOMPARE(
        flasher.download(chip.portName(), {path, UpgradeSpeed::Baud2000000, kNewGain, options}),
        Outcome());

    // The chip reports the image once it has it; reading the file before that could find it absent
    // or incomplete.
    QVERIFY(chip.waitForEvent("image ", 5s));
    QCOMPARE(readFile(received), image);
    QCOMPARE(steps(chip), expected);
    // The word "gain-write" and its space take 11 characters; the 56 hex digits after them are the
    // 28 bytes that differ from the default table.
    QCOMPARE(chip.events().filter("gain-write ").constFirst().mid(11, 56), kNewGainHex);
    // The first MAC read tells the stage the chip was found in, before anything was written.
    const QString firstMac = chipArgs.isEmpty() ? kMac : "ROM:28-6D-CD-01-02-03";
    // Checked first because the next lines dereference it.
    QVERIFY(flasher.facts.macReply.has_value());
    QCOMPARE(flasher.facts.macReply->line, firstMac);
    QCOMPARE(flasher.facts.macReply->mac, std::optional<QString>("286DCD010203"));
    QCOMPARE(flasher.facts.stage,
             std::optional(chipArgs.isEmpty() ? ChipStage::SecureBoot : ChipStage::Rom));
    QVERIFY(flasher.facts.gainBefore.has_value());
    QCOMPARE(flasher.facts.gainAfter->hex().left(56), kNewGainHex);
    QVERIFY2(flasher.log().contains("Waiting for restarting device ...\r\n"),
             qPrintable(flasher.log()));
    QVERIFY(flasher.log().contains("\n" + firstMac + "\n"));
    // The whole table, all 84 bytes, before and after.
    const QString defaultHex = (QString("74667460") + QString("74").repeated(24)).repeated(3);
    QVERIFY(flasher.log().contains("old gain: " + defaultHex + "\n"));
    QVERIFY(flasher.log().contains("new gain: " + kNewGainHex + defaultHex.mid(56) + "\n"));
    QCOMPARE(flasher.log().contains("Erase flash ok."), erase);
    // The chip starts in secure boot unless --rom-stage is given, and only there is a secure boot
    // erased.
    QCOMPARE(flasher.log().contains("Erase secboot ok."), chipArgs.isEmpty());
    QVERIFY(flasher.log().contains(QString("download \"%1\" file success!").arg(path)));
}

void TestFullFlash::failures_data() {
    QTest::addColumn<QStringList>("chipArgs");
    QTest::addColumn<bool>("erase");
    QTest::addColumn<QString>("gain");
    QTest::addColumn<QString>("message");
    // Whether the request got as far as the chip: false for the one that is refused before the
    // port is used.
    QTest::addColumn<bool>("chipTouched");
    QTest::addColumn<QString>("cause");

    QTest::newRow("secure-boot erase leaves the stage")
        << QStringList{"--secboot-erase-fails"} << false << kNewGain << "Unknow error.\r\n"
        << true << "secure-boot-stuck";
    QTest::newRow("chip ignores ESC")
        << QStringList{"--ignore-esc"} << false << kNewGain << "Wait for reset timeout.\r\n"
        << true << "sync-timeout";
    // In the ROM stage there is no secure-boot erase, so the flash erase is the first one and the
    // one that hangs. The next row leaves the stage out, and the secure-boot erase hangs instead.
    QTest::newRow("flash erase never ends") << QStringList{"--erase-never-ends", "--rom-stage"}
                                            << true << kNewGain << "Erase flash fail timeout..\r\n"
                                            << true << "erase-failed";
    QTest::newRow("secure-boot erase never ends") << QStringList{"--erase-never-ends"} << false
                                                  << kNewGain << "Erase secboot fail timeout.\r\n"
                                                  << true << "erase-failed";
    // Two values instead of a whole table: the request is turned down before the chip is
    // restarted.
    QTest::newRow("malformed gain")
        << QStringList{} << false << "0x74, 0x66"
        << "The gain table is malformed, nothing was written" << false << "request-refused";
}

// Each ends in an error: the log says why, nothing is sent, the console is back, no RTS pulse
// follows and the worker takes the next command.
void TestFullFlash::failures() {
    QFETCH(QStringList, chipArgs);
    QFETCH(bool, erase);
    QFETCH(QString, gain);
    QFETCH(QString, message);
    QFETCH(bool, chipTouched);
    QFETCH(QString, cause);
    ChipSim chip;
    QVERIFY(chip.start(QStringList{"--erase-seconds", "0.3"} + chipArgs));
    const QString path = m_dir.filePath("failing.fls");
    QVERIFY(writeFile(path, randomImage(2000)));

    WorkerRun flasher;
    // Set up before the port is opened, so no pulse can go by unseen.
    ThreadSignalSpy pulses(&flasher.worker, &SerialWorker::resetPulseFinished);
    QVERIFY(flasher.open(chip.portName()));
    DownloadOptions options;
    options.eraseFlash = erase;
    options.gainBackupPath = m_dir.filePath("backup.txt");
    QCOMPARE(causeOf(flasher.download(chip.portName(),
                                      {path, UpgradeSpeed::Baud2000000, gain, options})),
             cause);

    QVERIFY2(flasher.log().contains(message), qPrintable(flasher.log()));
    // The restart is the first step of the procedure, so its absence shows that the chip was left
    // alone.
    QCOMPARE(chip.events().filter("restart soft").isEmpty(), !chipTouched);
    // Neither the change of speed nor the transfer may have begun, since these failures come
    // before both.
    QVERIFY(chip.events().filter(QRegularExpression("^(baud|xmodem)")).isEmpty());
    // A refusal before the port leaves the console as it was.
    const QList<State> states =
        chipTouched ? QList{State::Downloading, State::Failed, State::Open} : QList<State>{};
    // The state changes arrive from the worker's thread and may trail the end of the download, so
    // they are waited for. With no states expected the wait ends at once.
    QVERIFY(QTest::qWaitFor([&] { return flasher.states.size() >= states.size(); }, 5000));
    QCOMPARE(flasher.worker.state(), State::Open);
    QCOMPARE(flasher.states, states);
    // The pulse would follow the reopen within milliseconds.
    QVERIFY(!pulses.wait(500));
    // Cleared so that the Closed awaited below can only come from this request, which shows that
    // the worker still takes commands.
    flasher.states.clear();
    flasher.worker.requestClose();
    QVERIFY(QTest::qWaitFor([&] { return flasher.states.contains(State::Closed); }, 5000));
}

void TestFullFlash::causeAndStage_data() {
    QTest::addColumn<QStringList>("chipArgs");
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("causeText");
    QTest::addColumn<ChipStage>("stage");

    const ChipStage secureBoot = ChipStage::SecureBoot, rom = ChipStage::Rom;
    QTest::newRow("written") << QStringList{} << ""
                             << "" << secureBoot;
    QTest::newRow("ROM stage") << QStringList{"--rom-stage"} << ""
                               << "" << rom;
    // A chip that stays silent when asked for its MAC is taken to be in the ROM stage, and the
    // download still goes through.
    QTest::newRow("no MAC reply is the ROM stage") << QStringList{"--no-mac-reply"} << ""
                                                   << "" << rom;
    // The 2000-byte image goes out in two blocks, so the second is the last; the outcome's text
    // has to name both numbers.
    QTest::newRow("block refused") << QStringList{"--nak-forever", "2"} << "transfer-refused"
                                   << "block 2 of 2 refused" << secureBoot;
    QTest::newRow("transfer cancelled")
        << QStringList{"--rom-stage", "--can-at-start"} << "transfer-cancelled"
        << "cancelled by the chip" << rom;
    QTest::newRow("line lost") << QStringList{"--vanish-at-block", "2"} << "line-lost"
                               << "OFFline Serial" << secureBoot;
    // The same cause as a line lost in the transfer, though no block has been sent yet: the cause
    // tells what happened, not at which step.
    QTest::newRow("line gone during the erase")
        << QStringList{"--vanish-during-erase"} << "line-lost"
        << "OFFline Serial" << secureBoot;
    QTest::newRow("no ready signal after the switch")
        << QStringList{"--silent-after-switch"} << "switch-failed"
        << "after the switch" << secureBoot;
}

// Every end names its cause, and the stage the chip was found in is always known.
void TestFullFlash::causeAndStage() {
    QFETCH(QStringList, chipArgs);
    QFETCH(QString, cause);
    QFETCH(QString, causeText);
    QFETCH(ChipStage, stage);
    ChipSim chip;
    QVERIFY(chip.start(QStringList{"--erase-seconds", "0.3"} + chipArgs));
    const QString path = m_dir.filePath("cause.fls");
    QVERIFY(writeFile(path, randomImage(2000)));

    WorkerRun flasher;
    QVERIFY(flasher.open(chip.portName()));
    DownloadOptions options;
    options.gainBackupPath = m_dir.filePath("cause-backup.txt");
    const std::optional<Outcome> outcome =
        flasher.download(chip.portName(), {path, UpgradeSpeed::Baud2000000, kNewGain, options});
    // Must come before the outcome is dereferenced: if there is none, causeOf() returns "no end",
    // this comparison fails and the function returns here.
    QCOMPARE(causeOf(outcome), cause);
    QVERIFY2(outcome->text().contains(causeText), qPrintable(outcome->text()));
    // Checked in the failing rows too, because the stage is learned from the MAC read before
    // anything can go wrong with the erase or the transfer.
    QCOMPARE(flasher.facts.stage, stage);
}

void TestFullFlash::gainBackup_data() {
    QTest::addColumn<QString>("backupPath");
    QTest::addColumn<bool>("keepGain");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QString>("cause");

    QTest::newRow("appended") << m_dir.filePath("gain-backup.txt") << false << true << "";
    // The table asked for is not written: the board has failed, its image written all the same.
    QTest::newRow("folder missing")
        << m_dir.filePath("missing/gain-backup.txt") << false << false << "gain-not-written";
    // On Linux /dev/full can be opened but refuses each write with "no space left", so here the
    // append fails at the write, where the missing folder already fails at the open.
    QTest::newRow("disk full") << "/dev/full" << false << false << "gain-not-written";
    QTest::newRow("keep gain") << m_dir.filePath("kept.txt") << true << false << "";
}

// The chip's table is kept before it is overwritten; without a backup it is not overwritten,
// and the image is written either way.
void TestFullFlash::gainBackup() {
    QFETCH(QString, backupPath);
    QFETCH(bool, keepGain);
    QFETCH(bool, written);
    QFETCH(QString, cause);
    ChipSim chip;
    QVERIFY(chip.start({"--erase-seconds", "0.3"}));
    const QString path = m_dir.filePath("backup.fls");
    QVERIFY(writeFile(path, randomImage(1500)));
    // Not read otherwise: /dev/full reads forever.
    const QByteArray before = written ? readFile(backupPath) : QByteArray();

    WorkerRun flasher;
    QVERIFY(flasher.open(chip.portName()));
    DownloadOptions options;
    options.gainBackupPath = backupPath;
    options.keepGain = keepGain;
    QCOMPARE(causeOf(flasher.download(chip.portName(),
                                      {path, UpgradeSpeed::Baud2000000, kNewGain, options})),
             cause);
    // Waited for in all rows, also those that end with a cause: a table that could not be written
    // does not hold back the image.
    QVERIFY(chip.waitForEvent("image ", 5s));

    QCOMPARE(chip.events().filter("gain-write").isEmpty(), !written);
    // The table is read even when it is to be kept; only the write depends on the backup and on
    // keepGain.
    QVERIFY(chip.events().contains("gain-read"));
    if (written) {
        // The backup file is appended to, so the part that was there before is cut off first. One
        // line ending in a newline splits into two pieces, the line and what follows its end.
        const QList<QByteArray> lines = readFile(backupPath).mid(before.size()).split('\n');
        QCOMPARE(lines.size(), 2);
        // A backup line holds the time, the MAC without dashes and the complete table as read,
        // separated by tabs.
        const QList<QByteArray> fields = lines.constFirst().split('\t');
        QCOMPARE(fields.size(), 3);
        QVERIFY(QDateTime::fromString(fields.at(0), Qt::ISODate).isValid());
        QCOMPARE(fields.at(1), QByteArray("286DCD010203"));
        // The table the chip held before the write.
        QCOMPARE(fields.at(2),
                 "G:" + (QByteArray("74667460") + QByteArray("74").repeated(24)).repeated(3));
    } else if (!keepGain) {
        QVERIFY2(flasher.log().contains("Gain not written: Cannot append the gain backup to " +
                                        backupPath),
                 qPrintable(flasher.log()));
        QVERIFY2(flasher.log().contains("The image was written, the gain table was not"),
                 qPrintable(flasher.log()));
        QVERIFY2(flasher.facts.outcome.text().startsWith("gain not written: Cannot append"),
                 qPrintable(flasher.facts.outcome.text()));
    } else {
        // With nothing to overwrite there is nothing to keep, so not even an empty file may be
        // left.
        QVERIFY(!QFile::exists(backupPath));
    }
}

void TestFullFlash::liveDownloadWithReset_data() {
    QTest::addColumn<QStringList>("chipArgs");
    QTest::addColumn<QString>("cause");

    QTest::newRow("secure boot intact") << QStringList{} << "";
    QTest::newRow("ROM stage") << QStringList{"--rom-stage"} << "secure-boot-missing";
}

// The live download restarted into the bootloader first writes only over an intact secure boot.
void TestFullFlash::liveDownloadWithReset() {
    QFETCH(QStringList, chipArgs);
    QFETCH(QString, cause);
    const QString received = m_dir.filePath("live.bin");
    // The failing row writes no image, and the earlier one must not leave its file behind for a
    // later check.
    QFile::remove(received);
    ChipSim chip;
    QVERIFY(chip.start(QStringList{"--image-out", received} + chipArgs));
    const QByteArray image = randomImage(1500);
    const QString path = m_dir.filePath("live.img");
    QVERIFY(writeFile(path, image));

    WorkerRun flasher;
    QVERIFY(flasher.open(chip.portName()));
    DownloadOptions options;
    // The worker restarts the chip before the download, so it learns the stage from the MAC reply
    // before it writes. No gain table is passed, as the live download does not touch it.
    options.resetBefore = true;
    QCOMPARE(
        causeOf(flasher.download(chip.portName(), {path, UpgradeSpeed::Baud2000000, {}, options})),
        cause);

    if (cause.isEmpty()) {
        QVERIFY(chip.waitForEvent("image ", 5s));
        QCOMPARE(readFile(received), image);
        // Two MAC reads, then straight to the transfer: no gain step and no erase, unlike the full
        // flash.
        QCOMPARE(steps(chip), (QStringList{"restart soft", "esc", "mac", "mac", "baud", "xmodem"}));
    } else {
        QVERIFY(flasher.log().contains("'Secboot corrupted !!!."));
        QVERIFY(flasher.log().contains("Please make_flash and upload '.fls' file!!!."));
        // The same beginning, but it ends after the second MAC read, before the speed is changed,
        // so nothing on the chip has been overwritten.
        QCOMPARE(steps(chip), (QStringList{"restart soft", "esc", "mac", "mac"}));
    }
}

QTEST_GUILESS_MAIN(TestFullFlash)
#include "tst_fullflash.moc"
