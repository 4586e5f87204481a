// The window controller: rendering of worker messages and the open/close/download commands,
// with the worker on a real pseudo-terminal.
#include "ChipSim.h"
#include "PlindorWindow.h"
#include "PtyPair.h"
#include "TestFiles.h"
#include "ui_MainWindow.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString kOpenCaption = QStringLiteral("打开串口");
const QString kCloseCaption = QStringLiteral("关闭串口");

std::unique_ptr<PlindorWindow> makeWindow(const QStringList& ports) {
    WindowDependencies dependencies;
    dependencies.portFolder.clear(); // the fake list is rescanned on the timer
    dependencies.portLister = [ports] {
        return std::optional<QStringList>(ports);
    };
    return std::make_unique<PlindorWindow>(std::move(dependencies));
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
    QCOMPARE(window->worker()->state(), Worker::Handle::None);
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

void TestWindow::closeWithPortOpen() {
    PtyPair pty;
    auto window = makeWindow({pty.slavePath()});
    window->show();
    window->form()->pushButton_open->click();
    QVERIFY(QTest::qWaitFor(
        [&] { return window->form()->pushButton_open->text() == kCloseCaption; }, 5000));
    MyThread_Serial* worker = window->worker();
    QVERIFY(worker->isRunning());
    QVERIFY(window->close());
    window.reset(); // joins the worker while it waits in a read
    QVERIFY(QFile::exists("w800.ini"));
}

void TestWindow::openPortVanishes() {
    PtyPair pty;
    auto present = std::make_shared<QStringList>(QStringList{pty.slavePath()});
    WindowDependencies dependencies;
    dependencies.portFolder.clear(); // the fake list is rescanned on the timer
    dependencies.portLister = [present] {
        return std::optional<QStringList>(*present);
    };
    PlindorWindow window(std::move(dependencies));
    QVERIFY(openPort(window));
    present->clear(); // the board is unplugged: the next scan misses the port
    QVERIFY(QTest::qWaitFor([&] { return window.form()->pushButton_open->text() == kOpenCaption; },
                            5000));
    QCOMPARE(window.worker()->state(), Worker::Handle::Pause);
    QVERIFY(window.form()->portCombox->isEnabled());
    QCOMPARE(window.form()->portCombox->count(), 0);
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
