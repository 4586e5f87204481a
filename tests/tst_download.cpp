// The firmware download, worker against the simulated chip over a real pseudo-terminal.
#include "ChipSim.h"
#include "TestFiles.h"
#include "WorkerRun.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;
using Worker::State;

namespace {
// A live download of `image` at the upgrade speed given as text.
DownloadRequest downloadAt(const QString& image, const QString& speed = "2000000") {
    // The parse result is dereferenced without a check, so `speed` must be a text that
    // UpgradeSpeeds::parse() accepts.
    return {image, *UpgradeSpeeds::parse(speed), QString(), {}};
}

// The upgrade frames the chip has reported so far, in the order of its events. An empty list means
// that it has reported none.
QStringList frameEvents(ChipSim& chip) {
    return chip.events().filter(QRegularExpression("^frame "));
}
} // namespace

// In each test a ChipSim plays the chip and a WorkerRun drives the worker on its port, recording
// states, messages, progress and console text. The tests compare that record with the events the
// chip reports; the simulator's options choose how it misbehaves. What may arrive after download()
// has returned, such as the reopened console or the reset pulse, is waited for with a time limit.
class TestDownload : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void success_data();
    void success();
    void imageAboveSequenceWrap();
    void failures_data();
    void failures();
    void refusedBeforeThePort_data();
    void refusedBeforeThePort();
    void runsWithoutAConsole();
    void chipVanishes();

private:
    QString writeImage(const QByteArray& content);

    // Shared by all tests and removed with the test object, so files left by one test or row are
    // still there for the next.
    QTemporaryDir m_dir;
};

void TestDownload::initTestCase() {
    QVERIFY(m_dir.isValid());
}

// Each call overwrites the same image.bin, so only the latest image exists. Returns an empty path
// if the file cannot be written.
QString TestDownload::writeImage(const QByteArray& content) {
    const QString path = m_dir.filePath("image.bin");
    return writeFile(path, content) ? path : QString();
}

void TestDownload::success_data() {
    QTest::addColumn<QStringList>("chipArgs");
    QTest::addColumn<QString>("speed");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<int>>("progress");

    // The figures fit a total of size / 1024 + 2 steps, rounded down to whole percent. 1500 bytes
    // make 3.46 steps, so the writes show 28, 57 and 86, and success sets 100. With 1024 bytes
    // there are 3 steps, hence 33 and 66. A fourth write, for a resent block, gives 115.
    const QList<int> for1500{0, 28, 57, 86, 100};
    const QStringList plain;
    QTest::newRow("2000000") << plain << "2000000"
                             << "210a00ef2a3100000080841e00" << 1500 << for1500;
    QTest::newRow("1000000") << plain << "1000000"
                             << "210a005e3d3100000040420f00" << 1500 << for1500;
    QTest::newRow("921600") << plain << "921600"
                            << "210a005d503100000000100e00" << 1500 << for1500;
    QTest::newRow("460800") << plain << "460800"
                            << "210a0007003100000000080700" << 1500 << for1500;
    QTest::newRow("115200") << plain << "115200"
                            << "210a00974b3100000000c20100" << 1500 << for1500;
    QTest::newRow("one block") << plain << "2000000"
                               << "210a00ef2a3100000080841e00" << 1024
                               << QList<int>{0, 33, 66, 100};
    QTest::newRow("noise before the ready signals")
        << QStringList{"--p-chars", "--garbage"} << "2000000"
        << "210a00ef2a3100000080841e00" << 1500 << for1500;
    // Every write counts a step, a resent block too, so the bar may pass 100 before the end.
    QTest::newRow("block refused once")
        << QStringList{"--nak-blocks", "1"} << "2000000"
        << "210a00ef2a3100000080841e00" << 1500 << QList<int>{0, 28, 57, 86, 115, 100};
    // Its request waits unread through the pauses after the switch, and is heard all the same.
    QTest::newRow("checksums asked for at once after the switch")
        << QStringList{"--checksum-after-switch"} << "2000000"
        << "210a00ef2a3100000080841e00" << 1500 << for1500;
}

void TestDownload::success() {
    QFETCH(QStringList, chipArgs);
    QFETCH(QString, speed);
    QFETCH(QString, frame);
    QFETCH(int, size);
    QFETCH(QList<int>, progress);
    const QString received = m_dir.filePath("received.bin");
    // All rows receive into the same path, so an image left by the row before could pass for this
    // one's.
    QFile::remove(received);
    ChipSim chip;
    QVERIFY(chip.start(QStringList{"--bootloader", "--image-out", received} + chipArgs));
    const QByteArray image = randomImage(size);
    const QString path = writeImage(image);

    WorkerRun run;
    // Set up before the port is opened, so that no pulse can be missed.
    ThreadSignalSpy pulses(&run.worker, &SerialWorker::resetPulseFinished);
    QVERIFY(run.open(chip.portName()));
    // A default Outcome stands for success. A run that returned no outcome at all would fail this
    // comparison too.
    QCOMPARE(run.download(chip.portName(), downloadAt(path, speed)), Outcome());

    // The chip reports the image as an event of its own, so the file is read only after that.
    QVERIFY(chip.waitForEvent("image ", 5s));
    QFile file(received);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The image must come back with its exact length: 1500 bytes do not fill two blocks of 1024,
    // and no filler may be left at the end.
    QCOMPARE(file.readAll(), image);
    // Compares the whole list, so a frame sent twice fails as well as a wrong one.
    QCOMPARE(frameEvents(chip), QStringList{"frame " + frame});
    QCOMPARE(run.progress, progress);
    QVERIFY(run.messages.contains(QString("\r\ndownload \"%1\" file success!\r\n").arg(path)));
    // A pty has no RTS: the pulse is attempted and its refusal reported, never fatal.
    QVERIFY(QTest::qWaitFor([&] { return !pulses.isEmpty(); }, 5000));
    // The chip's text can only get here through the console, so this shows that the console reads
    // again after the download.
    QVERIFY(QTest::qWaitFor([&] { return run.console.contains("image received"); }, 5000));
    QCOMPARE(run.states, (QList{State::Downloading, State::Open}));
    QCOMPARE(run.worker.state(), State::Open);
}

void TestDownload::imageAboveSequenceWrap() {
    const QString received = m_dir.filePath("large.bin");
    ChipSim chip;
    QVERIFY(chip.start({"--bootloader", "--image-out", received}));
    // 307277 bytes take 301 blocks of 1024. XMODEM numbers its blocks in a single byte, so the
    // numbers wrap round to 0 on the way.
    const QByteArray image = randomImage(300 * 1024 + 77);
    WorkerRun run;
    QVERIFY(run.open(chip.portName()));
    QVERIFY(run.download(chip.portName(), downloadAt(writeImage(image)))->succeeded());
    QVERIFY(chip.waitForEvent("image ", 5s));
    QFile file(received);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Hashes are compared so that a failure prints two short values instead of 300 KB.
    QCOMPARE(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256),
             QCryptographicHash::hash(image, QCryptographicHash::Sha256));
}

// `message` is the exact text the worker must send, with %1 for the image path, while `causeText`
// need only occur within the outcome's text. `frameSent` tells whether the run got as far as
// sending the upgrade frame.
void TestDownload::failures_data() {
    QTest::addColumn<QStringList>("chipArgs");
    QTest::addColumn<bool>("imagePresent");
    QTest::addColumn<QString>("speed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<FailureCause>("cause");
    QTest::addColumn<QString>("causeText");
    QTest::addColumn<bool>("frameSent");

    QTest::newRow("silent chip") << QStringList{"--bootloader", "--silent"} << true << "2000000"
                                 << "Waiting for timeout.\r\n"
                                 << FailureCause::SyncTimeout << "Waiting for timeout." << false;
    QTest::newRow("silent after the switch")
        << QStringList{"--bootloader", "--silent-after-switch"} << true << "2000000"
        << "The chip did not get ready after the switch to 2000000 baud (no ready signal "
           "within 3 s).\r\n"
        << FailureCause::SwitchFailed << "after the switch to 2000000 baud" << true;
    // The test's image of 3000 bytes takes three blocks of 1024, hence "block 2 of 3" in the
    // cause.
    QTest::newRow("block refused for good")
        << QStringList{"--bootloader", "--nak-forever", "2"} << true << "2000000"
        << "\r\ndownload \"%1\" file fail!\r\n"
        << FailureCause::TransferRefused << "(block 2 of 3 refused)" << true;
    QTest::newRow("transfer cancelled")
        << QStringList{"--bootloader", "--can-at-start"} << true << "2000000"
        << "\r\ndownload \"%1\" file fail!\r\n"
        << FailureCause::TransferCancelled << "(cancelled by the chip)" << true;
    // The cancel waits unread through the pauses after the switch: it ends the run at once,
    // not the wait for a ready signal that will not come.
    QTest::newRow("transfer cancelled at once after the switch")
        << QStringList{"--bootloader", "--cancel-after-switch"} << true << "2000000"
        << "\r\ndownload \"%1\" file fail!\r\n"
        << FailureCause::TransferCancelled << "(cancelled by the chip)" << true;
}

void TestDownload::failures() {
    QFETCH(QStringList, chipArgs);
    QFETCH(bool, imagePresent);
    QFETCH(QString, speed);
    QFETCH(QString, message);
    QFETCH(FailureCause, cause);
    QFETCH(QString, causeText);
    QFETCH(bool, frameSent);
    ChipSim chip;
    QVERIFY(chip.start(chipArgs));
    const QString image = imagePresent ? writeImage(randomImage(3000)) : m_dir.filePath("absent");

    WorkerRun run;
    ThreadSignalSpy pulses(&run.worker, &SerialWorker::resetPulseFinished);
    QVERIFY(run.open(chip.portName()));
    const std::optional<Outcome> outcome = run.download(chip.portName(), downloadAt(image, speed));
    // Checked before the outcome is used below, since a run may end without one.
    QVERIFY(outcome);
    QCOMPARE(outcome->cause(), cause);
    QVERIFY2(outcome->text().contains(causeText), qPrintable(outcome->text()));

    // Messages without a %1 come out of arg() unchanged, so one line serves all rows.
    QVERIFY2(run.messages.contains(message.arg(image)), qPrintable(run.messages.join('|')));
    QCOMPARE(!frameEvents(chip).isEmpty(), frameSent);
    // The console comes back at the console speed either way.
    const bool portFailed = !outcome->chipAnswered();
    // If the chip did not answer, the worker passes through Failed before the console opens again,
    // which makes three states. Otherwise it goes from Downloading straight to Open, which makes
    // two. The last state may come after the outcome, so the count is waited for.
    QVERIFY(QTest::qWaitFor([&] { return run.states.size() == (portFailed ? 3 : 2); }, 5000));
    QCOMPARE(run.worker.state(), State::Open);
    if (portFailed) {
        QCOMPARE(run.states, (QList{State::Downloading, State::Failed, State::Open}));
        QTest::qWait(700); // the pulse would start within milliseconds of the branch's end
        QVERIFY(pulses.isEmpty());
    } else {
        QCOMPARE(run.states, (QList{State::Downloading, State::Open}));
        // After a refused or cancelled transfer the bar must go back to 0 and not stay where the
        // transfer stopped.
        QCOMPARE(run.progress.constLast(), 0);
        // A chip that answered gets the reset pulse even though its download failed.
        QVERIFY(QTest::qWaitFor([&] { return !pulses.isEmpty(); }, 5000));
    }
}

// Whatever cannot be sent is refused before the port is touched: the console goes on as it was
// (a reopen would reset boards that enter their bootloader on one) and the chip hears nothing.
void TestDownload::refusedBeforeThePort_data() {
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("speed");
    QTest::addColumn<QString>("message");

    const QString dir = m_dir.path();
    const QString fifo = m_dir.filePath("fifo.img");
    // A fifo that is already there will do, so a failing mkfifo() is accepted when the path
    // exists.
    QVERIFY(::mkfifo(qPrintable(fifo), 0600) == 0 || QFileInfo(fifo).exists());
    const QString empty = m_dir.filePath("empty.img");
    QVERIFY(writeFile(empty, QByteArray()));
    const QString huge = m_dir.filePath("huge.img");
    QFile hugeFile(huge);
    // One byte over the limit of 64 MiB: 67108864 + 1 = 67108865, the size the message must name.
    // resize() sets the length without the test having to write the content.
    QVERIFY(hugeFile.open(QIODevice::WriteOnly) && hugeFile.resize(64 * 1024 * 1024 + 1));
    const QString locked = m_dir.filePath("locked.img");
    // Mode 0 takes away all read permission, but a user such as root can open the file all the
    // same. The test skips the row in that case.
    QVERIFY(writeFile(locked, "image") && ::chmod(qPrintable(locked), 0) == 0);

    QTest::newRow("missing") << m_dir.filePath("absent.img") << "2000000"
                             << "The upgrade file [ %1 ] does not exist!!!\r\n";
    QTest::newRow("directory") << dir << "2000000"
                               << "The upgrade file [ %1 ] is a folder, not a file.\r\n";
    QTest::newRow("fifo") << fifo << "2000000"
                          << "The upgrade file [ %1 ] is not a regular file (a pipe or a "
                             "device?).\r\n";
    QTest::newRow("character device")
        << "/dev/zero"
        << "2000000"
        << "The upgrade file [ %1 ] is not a regular file (a pipe or a device?).\r\n";
    QTest::newRow("unreadable") << locked << "2000000"
                                << "The upgrade file [ %1 ] cannot be read: Permission denied.\r\n";
    QTest::newRow("empty") << empty << "2000000"
                           << "The upgrade file [ %1 ] is empty.\r\n";
    QTest::newRow("too large") << huge << "2000000"
                               << "The upgrade file [ %1 ] is too large: 67108865 bytes, at most "
                                  "67108864.\r\n";
}

void TestDownload::refusedBeforeThePort() {
    QFETCH(QString, image);
    QFETCH(QString, speed);
    QFETCH(QString, message);
    // The order matters: isFile() is false for the fifo and the device, so neither is opened here.
    // Opening a fifo for reading would block until a writer came.
    if (QFileInfo(image).isFile() && QFile(image).open(QIODevice::ReadOnly) &&
        QByteArray(QTest::currentDataTag()) == "unreadable")
        QSKIP("running with the rights to read any file");
    ChipSim chip;
    QVERIFY(chip.start({"--bootloader"}));
    WorkerRun run;
    QVERIFY(run.open(chip.portName()));
    // The chip must have seen the port open first, or the missing "host closed" below would prove
    // nothing.
    QVERIFY(chip.waitForEvent("host open", 5s));
    QCOMPARE(run.download(chip.portName(), downloadAt(image, speed))->cause(),
             FailureCause::RequestRefused);
    // Compares the whole list: the refusal is the only message, with nothing about closing or
    // opening the port.
    QCOMPARE(run.messages, QStringList{message.arg(image)});
    QCOMPARE(run.worker.state(), State::Open);
    // Neither Downloading nor Failed is reported, so a refused request does not show as a run that
    // was started.
    QVERIFY(run.states.isEmpty());
    QVERIFY(run.progress.isEmpty());
    // Still the same console: the chip never saw the port close, nor a frame.
    QVERIFY(!chip.events().contains("host closed"));
    QVERIFY(frameEvents(chip).isEmpty());
}

// A procedure needs no console before it: the worker opens the port for it, then the console.
void TestDownload::runsWithoutAConsole() {
    ChipSim chip;
    QVERIFY(chip.start({"--bootloader"}));
    WorkerRun run;
    const QByteArray image = randomImage(2000);
    QVERIFY(run.download(chip.portName(), downloadAt(writeImage(image)))->succeeded());
    // The console opens after the download, possibly after its outcome has been returned, so the
    // second state is waited for.
    QVERIFY(QTest::qWaitFor([&] { return run.states.size() == 2; }, 5000));
    QCOMPARE(run.states, (QList{State::Downloading, State::Open}));
    // The event carries the size the chip received, here "image 2000".
    QVERIFY(chip.waitForEvent("image " + QString::number(image.size()), 5s));
}

void TestDownload::chipVanishes() {
    ChipSim chip;
    // 8000 bytes take eight blocks of 1024, so the port disappears with most of the image still to
    // be sent.
    QVERIFY(chip.start({"--bootloader", "--vanish-at-block", "3"}));
    WorkerRun run;
    QVERIFY(run.open(chip.portName()));
    QCOMPARE(run.download(chip.portName(), downloadAt(writeImage(randomImage(8000))))->cause(),
             FailureCause::LineLost);
    const QString offline = QString("OFFline Serial %1\r\n").arg(chip.portName());
    // The loss may be noticed as the port going offline or by a write that fails, whichever comes
    // first, so either message will do.
    QVERIFY2(run.messages.contains(offline) || !run.messages.filter("Cannot write").isEmpty(),
             qPrintable(run.messages.join('|')));
    // The console cannot come back on a port that is gone.
    QVERIFY(QTest::qWaitFor([&] { return run.states.size() == 3; }, 5000));
    // The first Failed is the download's, the second that of the console, which could not be
    // opened again.
    QCOMPARE(run.states, (QList{State::Downloading, State::Failed, State::Failed}));
    QCOMPARE(run.worker.state(), State::Failed);
}

QTEST_GUILESS_MAIN(TestDownload)
#include "tst_download.moc"
