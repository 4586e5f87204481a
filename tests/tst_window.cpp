// The window controller: rendering of worker messages and the open/close/download commands,
// with the worker on a real pseudo-terminal.
#include "ChipSim.h"
#include "ConsoleLogView.h"
#include "FakePortWindow.h"
#include "FileSizeLimit.h"
#include "LogFileWriter.h"
#include "PlindorWindow.h"
#include "PtyPair.h"
#include "TestFiles.h"
#include "ui_MainWindow.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <thread>

namespace {
const QString kOpenCaption = QStringLiteral("打开串口");
const QString kCloseCaption = QStringLiteral("关闭串口");

// The longest time the event loop went without serving a fast timer.
class StallMeter {
public:
    StallMeter() {
        QObject::connect(&m_timer, &QTimer::timeout,
                         [this] { m_longest = std::max(m_longest, m_clock.restart()); });
        m_clock.start();
        m_timer.start(10);
    }
    qint64 longestMs() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

int longestLine(const QTextDocument* document) {
    int longest = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        longest = std::max(longest, block.length() - 1);
    return longest;
}
} // namespace

class TestWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void updateText_data();
    void updateText();
    void typedTextStays();
    void downloadNeedsOpenPort();
    void openMissingPort();
    void consoleTextIsNeverProgress();
    void longConsoleLineKeepsWindowAnswering();
    void logSave_data();
    void logSave();
    void settingsRepairedAndChecked();
    void settingsWriteFailsAtClose_data();
    void settingsWriteFailsAtClose();
    void closeWithPortOpen();
    void openPortVanishes();
    void downloadFromTheWindow_data();
    void downloadFromTheWindow();
    void closeDuringDownload();
    void fullFlashFromTheWindow_data();
    void fullFlashFromTheWindow();
    void closeDuringResetSync();

private:
    QString writeImage(qsizetype size, const QString& name = QStringLiteral("firmware.img"));
    bool openPort(PlindorWindow& window);

    QTemporaryDir m_dir;
};

void TestWindow::initTestCase() {
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir::setCurrent(m_dir.path()));
}

// Every case starts as a first run: no port saved by an earlier case is restored.
void TestWindow::init() {
    QFile::remove("w800.ini");
}

void TestWindow::updateText_data() {
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QList<int>>("percents");
    QTest::addColumn<QString>("log");
    QTest::addColumn<int>("bar");

    const QList<int> none;
    QTest::newRow("progress") << QStringList{} << QList{57} << "start" << 57;
    QTest::newRow("progress above range") << QStringList{} << QList{150} << "start" << 10;
    QTest::newRow("progress below range") << QStringList{} << QList{-1} << "start" << 10;
    // Progress has its own signal: a message is text, whatever it holds.
    QTest::newRow("progress marker is text")
        << QStringList{"Bar:57"} << none << "startBar:57" << 10;
    QTest::newRow("text continues the line")
        << QStringList{"ab", "cd"} << none << "startabcd" << 10;
    QTest::newRow("line feed inside text") << QStringList{"ab\ncd"} << none << "startab\ncd" << 10;
    QTest::newRow("CR LF starts a paragraph") << QStringList{"ab\r\n"} << none << "start\nab\n"
                                              << 10;
}

void TestWindow::updateText() {
    QFETCH(QStringList, messages);
    QFETCH(QList<int>, percents);
    QFETCH(QString, log);
    QFETCH(int, bar);
    auto window = makeWindow({});
    window->form()->textEdit->setPlainText("start");
    window->form()->progressBar->setValue(10);
    for (int percent : percents)
        window->showProgress(percent);
    for (const QString& message : messages)
        window->updateText(message);
    QCOMPARE(window->form()->textEdit->toPlainText(), log);
    QCOMPARE(window->form()->progressBar->value(), bar);
}

void TestWindow::typedTextStays() {
    auto window = makeWindow({});
    QTextEdit* log = window->form()->textEdit;
    log->setPlainText("line one");
    QTextCursor cursor = log->textCursor();
    cursor.movePosition(QTextCursor::Start);
    log->setTextCursor(cursor);
    QTest::keyClicks(log, "typed ");
    window->updateText("news");
    QCOMPARE(log->toPlainText(), QString("typed line onenews"));
}

void TestWindow::downloadNeedsOpenPort() {
    auto window = makeWindow({});
    window->form()->uploadButton->click();
    QCOMPARE(window->form()->textEdit->toPlainText(), QString("请先打开串口！\n"));
    QCOMPARE(window->worker()->state(), Worker::State::Closed);
}

void TestWindow::openMissingPort() {
    auto window = makeWindow({"/dev/tarnwell-missing"});
    Ui_MainWindow* ui = window->form();
    ui->pushButton_open->click();
    QVERIFY(!ui->portCombox->isEnabled());
    QVERIFY(QTest::qWaitFor([&] { return ui->portCombox->isEnabled(); }, 5000));
    QVERIFY(QTest::qWaitFor([&] { return !ui->textEdit->toPlainText().isEmpty(); }, 5000));
    QVERIFY(ui->textEdit->toPlainText().contains("tarnwell-missing"));
    QCOMPARE(ui->pushButton_open->text(), kOpenCaption);
}

void TestWindow::consoleTextIsNeverProgress() {
    PtyPair pty;
    auto window = makeWindow({pty.slavePath()});
    Ui_MainWindow* ui = window->form();
    ui->pushButton_open->click();
    QVERIFY(QTest::qWaitFor([&] { return ui->pushButton_open->text() == kCloseCaption; }, 5000));
    pty.write("Bar:57 ok\r\n");
    QVERIFY(QTest::qWaitFor([&] { return ui->textEdit->toPlainText() == "Bar:57 ok\n"; }, 5000));
    QCOMPARE(ui->progressBar->value(), 0);

    ui->pushButton_open->click();
    QVERIFY(ui->portCombox->isEnabled());
    QVERIFY(QTest::qWaitFor([&] { return ui->pushButton_open->text() == kOpenCaption; }, 5000));
}

// A megabyte without a line feed arrives over the port while the event loop keeps serving.
void TestWindow::longConsoleLineKeepsWindowAnswering() {
    PtyPair pty;
    auto window = makeWindow({pty.slavePath()});
    window->show();
    QVERIFY(openPort(*window));
    const QTextDocument* log = window->form()->textEdit->document();
    constexpr int kBytes = 1024 * 1024;
    StallMeter stalls;
    std::thread chip([&pty] { pty.write(QByteArray(kBytes, 'x')); });
    const bool shown =
        QTest::qWaitFor([&] { return log->toPlainText().count(u'x') == kBytes; }, 60000);
    chip.join();
    QVERIFY(shown);
    QCOMPARE(longestLine(log), int(ConsoleLogView::kMaxLineLength));
    // Generous: a frozen window stalls for minutes, a busy test machine for a fraction of a second.
    QVERIFY2(stalls.longestMs() < 1000, qPrintable(QString::number(stalls.longestMs())));
}

void TestWindow::logSave_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");

    QTest::newRow("writable") << m_dir.filePath("saved.txt") << "";
    QTest::newRow("full disk") << "/dev/full"
                               << "No space left on device";
    QTest::newRow("missing folder")
        << m_dir.filePath("missing/saved.txt") << "No such file or directory";
}

// A failed save shows a box that names the file and the reason; a good one shows the log as is.
void TestWindow::logSave() {
    QFETCH(QString, path);
    QFETCH(QString, reason);
    auto window = makeWindow({});
    window->appendConsoleText("first line\nsecond line 中文\n");
    auto* writer = window->findChild<LogFileWriter*>();
    QVERIFY(writer);
    QSignalSpy finished(writer, &LogFileWriter::finished);

    window->saveLogTo(path);
    QVERIFY(finished.wait(5000));
    auto* box = window->findChild<QMessageBox*>();
    if (reason.isEmpty()) {
        QVERIFY(!box);
        QCOMPARE(readFile(path), QString("first line\nsecond line 中文\n").toUtf8());
        return;
    }
    QVERIFY(box);
    QCOMPARE(box->windowTitle(), QString("保存接收"));
    QVERIFY2(box->text().contains(path) && box->text().contains(reason), qPrintable(box->text()));
    box->close();
}

// Missing speeds and gain take their first-run values and are written at close; a speed that is
// there but no number is reported at open and nothing reaches the worker.
void TestWindow::settingsRepairedAndChecked() {
    QVERIFY(writeFile("w800.ini", "[other]\nx = 1\n[upload]\nSerialBaudRate = abc\n"));
    auto window = makeWindow({"/dev/tarnwell-missing"});
    Ui_MainWindow* ui = window->form();
    ui->pushButton_open->click();
    QCOMPARE(ui->textEdit->toPlainText(),
             QString("SerialBaudRate in w800.ini is not a number: 'abc'\n"));
    QVERIFY(ui->portCombox->isEnabled());
    QCOMPARE(window->worker()->state(), Worker::State::Closed);

    QVERIFY(window->close());
    const QByteArray written = readFile("w800.ini");
    QVERIFY2(written.startsWith("[other]\nx = 1\n\n[upload]\nSerialBaudRate = abc\n"
                                "UpgradeBaudRate = 2000000\nGain = 0x74, 0x66,"),
             written.constData());
}

void TestWindow::settingsWriteFailsAtClose_data() {
    QTest::addColumn<bool>("fullDisk");
    QTest::addColumn<bool>("folderInTheWay");

    QTest::newRow("full disk") << true << false;
    QTest::newRow("folder in the way") << false << true;
}

// The user learns that the settings were lost, on standard error and in the log.
void TestWindow::settingsWriteFailsAtClose() {
    QFETCH(bool, fullDisk);
    QFETCH(bool, folderInTheWay);
    QVERIFY(!folderInTheWay || QDir().mkdir("w800.ini"));
    auto window = makeWindow({});
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Settings not saved to w800.ini: .+"));
    {
        std::optional<FileSizeLimit> limit;
        if (fullDisk)
            limit.emplace(0);
        QVERIFY(window->close());
    }
    QVERIFY(window->form()->textEdit->toPlainText().contains("Settings not saved to w800.ini: "));
    QVERIFY(!folderInTheWay || QDir().rmdir("w800.ini"));
}

void TestWindow::closeWithPortOpen() {
    PtyPair pty;
    auto window = makeWindow({pty.slavePath()});
    window->show();
    window->form()->pushButton_open->click();
    QVERIFY(QTest::qWaitFor(
        [&] { return window->form()->pushButton_open->text() == kCloseCaption; }, 5000));
    SerialWorker* worker = window->worker();
    QVERIFY(worker->isRunning());
    QVERIFY(window->close());
    window.reset(); // joins the worker while it waits in a read
    QVERIFY(QFile::exists("w800.ini"));
}

void TestWindow::openPortVanishes() {
    PtyPair pty;
    auto present = std::make_shared<QStringList>(QStringList{pty.slavePath()});
    const auto window = makePluggableWindow(present);
    QVERIFY(openPort(*window));
    present->clear(); // the board is unplugged: the next scan misses the port
    QVERIFY(QTest::qWaitFor([&] { return window->form()->pushButton_open->text() == kOpenCaption; },
                            5000));
    QCOMPARE(window->worker()->state(), Worker::State::Closed);
    QVERIFY(window->form()->portCombox->isEnabled());
    QCOMPARE(window->form()->portCombox->count(), 0);
}

QString TestWindow::writeImage(qsizetype size, const QString& name) {
    const QString path = m_dir.filePath(name);
    return writeFile(path, QByteArray(size, 'w') + "END") ? path : QString();
}

bool TestWindow::openPort(PlindorWindow& window) {
    window.form()->pushButton_open->click();
    return QTest::qWaitFor([&] { return window.form()->pushButton_open->text() == kCloseCaption; },
                           5000);
}

void TestWindow::downloadFromTheWindow_data() {
    QTest::addColumn<QString>("imageName");
    QTest::newRow("plain name") << "firmware.img";
    // Once read as a progress marker, which swallowed the result line.
    QTest::newRow("name with a progress marker") << "Bar:57.img";
}

void TestWindow::downloadFromTheWindow() {
    QFETCH(QString, imageName);
    ChipSim chip;
    QVERIFY(chip.start({"--bootloader"}));
    auto window = makeWindow({chip.portName()});
    Ui_MainWindow* ui = window->form();
    const QString image = writeImage(5000, imageName);
    ui->hexfileCombox->setEditText(image);
    QVERIFY(openPort(*window));
    ui->uploadButton->click();
    const QString result = QString("download \"%1\" file success!").arg(image);
    QVERIFY(QTest::qWaitFor([&] { return ui->textEdit->toPlainText().contains(result); }, 30000));
    QCOMPARE(ui->progressBar->value(), 100);
    QVERIFY(QTest::qWaitFor([&] { return ui->pushButton_open->text() == kCloseCaption; }, 5000));
}

void TestWindow::closeDuringDownload() {
    ChipSim chip;
    QVERIFY(chip.start({"--bootloader", "--pace"}));
    auto window = makeWindow({chip.portName()});
    window->form()->hexfileCombox->setEditText(writeImage(4 * 1024 * 1024));
    QVERIFY(openPort(*window));
    window->form()->uploadButton->click();
    QVERIFY(chip.waitForEvent("block 2", std::chrono::seconds(10)));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(window->close());
    window.reset();
    // A 4 MiB transfer would take twenty seconds more: the stop cut it short.
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(chip.waitForEvent("cancelled", std::chrono::seconds(5)));
}

void TestWindow::fullFlashFromTheWindow_data() {
    QTest::addColumn<QString>("imageName");
    QTest::addColumn<bool>("eraseTicked");
    QTest::addColumn<QByteArray>("settings"); // empty: a first run
    QTest::addColumn<QStringList>("seen");
    QTest::addColumn<QStringList>("unseen");

    QTest::newRow("full flash, erase ticked")
        << "firmware.fls" << true << QByteArray()
        << QStringList{"restart soft", "gain-write", "erase secboot", "erase flash", "image "}
        << QStringList{};
    QTest::newRow("full flash, erase not ticked")
        << "firmware.FLS" << false << QByteArray()
        << QStringList{"restart soft", "gain-write", "erase secboot", "image "}
        << QStringList{"erase flash"};
    QTest::newRow("live download, reset before")
        << "firmware.img" << true
        << QByteArray("[upload]\nSerialBaudRate = 115200\nUpgradeBaudRate = 2000000\n"
                      "ResetBeforeDownload = 1\n")
        << QStringList{"restart soft", "image "} << QStringList{"gain-read", "erase"};
}

// The window hands the erase tick, the gain table and the reset setting with the download; the
// chip starts in its firmware, no boot key.
void TestWindow::fullFlashFromTheWindow() {
    QFETCH(QString, imageName);
    QFETCH(bool, eraseTicked);
    QFETCH(QByteArray, settings);
    QFETCH(QStringList, seen);
    QFETCH(QStringList, unseen);
    QVERIFY(settings.isEmpty() || writeFile("w800.ini", settings));
    QFile::remove("gain-backup.txt");
    ChipSim chip;
    QVERIFY(chip.start({"--erase-seconds", "0.2"}));
    auto window = makeWindow({chip.portName()});
    Ui_MainWindow* ui = window->form();
    const QString image = writeImage(5000, imageName);
    ui->hexfileCombox->setEditText(image);
    ui->checkBox_erase->setChecked(eraseTicked);
    QVERIFY(openPort(*window));
    ui->uploadButton->click();
    const QString result = QString("download \"%1\" file success!").arg(image);
    QVERIFY2(QTest::qWaitFor([&] { return ui->textEdit->toPlainText().contains(result); }, 30000),
             qPrintable(ui->textEdit->toPlainText()));
    const QString events = chip.events().join('\n');
    for (const QString& event : seen)
        QVERIFY2(events.contains("\n" + event), qPrintable(event));
    for (const QString& event : unseen)
        QVERIFY2(!events.contains("\n" + event), qPrintable(event));
    QCOMPARE(QFile::exists("gain-backup.txt"), seen.contains("gain-write"));
}

void TestWindow::closeDuringResetSync() {
    ChipSim chip;
    QVERIFY(chip.start({"--ignore-esc"}));
    auto window = makeWindow({chip.portName()});
    window->form()->hexfileCombox->setEditText(writeImage(5000, "firmware.fls"));
    QVERIFY(openPort(*window));
    window->form()->uploadButton->click();
    QVERIFY(chip.waitForEvent("restart soft", std::chrono::seconds(10)));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(window->close());
    window.reset();
    // The reset wait would last a minute: the stop cut it short.
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
}

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
