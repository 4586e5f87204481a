// The window controller: rendering of worker messages and the open/close/download commands,
// with the worker on a real pseudo-terminal.
#include "ChipSim.h"
#include "FakePortWindow.h"
#include "FileSizeLimit.h"
#include "PtyPair.h"
#include "StallMeter.h"
#include "TestFiles.h"
#include "console/ConsoleGap.h"
#include "console/ConsoleLogView.h"
#include "console/ConsoleRow.h"
#include "console/LogFileWriter.h"
#include "console/LogFinder.h"
#include "settings/SettingsFile.h"
#include "station/StationTile.h"
#include "station/StationView.h"
#include "ui_MainWindow.h"
#include "window/DeskWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QTranslator>
#include <thread>

#include <sys/stat.h>

namespace {
// The button names the action a click would take, so 关闭串口 means the port is open and 打开串口 that it
// is closed. The cases below wait for these captions to learn the port's state.
const QString kOpenCaption = QStringLiteral("打开串口");
const QString kCloseCaption = QStringLiteral("关闭串口");

// Answers the next message box that the window opens modally, keeping its text.
class MessageBoxAnswerer {
public:
    // Construct it before the call that opens the box: a modal box runs its own event loop inside
    // that call, so the test's next line is not reached, but a timer still fires. The callback
    // holds this object's address, and the timer is a member, so both end together.
    MessageBoxAnswerer() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // The cast gives null while no modal widget is up, and also when the modal widget is
            // something other than a message box; the tick then passes and the next one, 10 ms
            // later, looks again.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            // The text is copied before accept(), since the box may be gone once its modal loop
            // has ended. Stopping the timer first limits the answer to one box: a second one would
            // stay up.
            m_text = box->text();
            m_timer.stop();
            box->accept();
        });
        m_timer.start(10);
    }
    // Empty until a box has been answered, so a check on its start also fails when no box came.
    QString text() const { return m_text; }

private:
    QTimer m_timer;
    QString m_text;
};

// QTextBlock::length() counts the paragraph separator too: "abc" has length 4 and gives 3 here,
// and an empty document, which is one block of length 1, gives 0.
int longestLine(const QTextDocument* document) {
    int longest = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        longest = std::max(longest, block.length() - 1);
    return longest;
}
// What stands where the settings file is looked for.
enum class SettingsTarget { Folder, Fifo, EndlessDevice, Oversized };
} // namespace

// Stands outside the unnamed namespace because the macro specialises a template of Qt's global
// scope. It makes the enum usable as a column of test data, as unreadableSettingsLeftAlone_data()
// does.
Q_DECLARE_METATYPE(SettingsTarget)

class TestWindow : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls the private slots in the order of declaration: initTestCase() once at the
    // start, init() before every case and again before every data row, and a slot ending in _data
    // to fill the table of the case it is named after.
    void initTestCase();
    void init();
    void updateText_data();
    void updateText();
    void logIsReadOnly();
    void tabLeavesTheLog();
    void downloadNeedsOpenPort();
    void downloadNeedsAnImage_data();
    void downloadNeedsAnImage();
    void typedPortPath();
    void sendRow_data();
    void sendRow();
    void sendNeedsOpenPort();
    void sentLinesEchoed_data();
    void sentLinesEchoed();
    void lineEndWithoutEnd();
    void historyAcrossStarts();
    void historyIsBounded();
    void lineEndAndSpeedRemembered_data();
    void lineEndAndSpeedRemembered();
    void consoleFormats_data();
    void consoleFormats();
    void findInLog();
    void findCountInEnglish_data();
    void findCountInEnglish();
    void settingsElsewhere();
    void openMissingPort();
    void consoleTextIsNeverProgress();
    void longConsoleLineKeepsWindowAnswering();
    void logSave_data();
    void logSave();
    void floodKeptWholeInSavedLog_data();
    void floodKeptWholeInSavedLog();
    void settingsRepairedAndChecked();
    void unreadableSettingsLeftAlone_data();
    void unreadableSettingsLeftAlone();
    void settingsWriteFailsAtClose_data();
    void settingsWriteFailsAtClose();
    void closeWithPortOpen();
    void openPortVanishes();
    void downloadFromTheWindow_data();
    void downloadFromTheWindow();
    void closeDuringDownload();
    void cancelDuringBootloaderWait();
    void fullFlashFromTheWindow_data();
    void fullFlashFromTheWindow();
    void slowerSpeedFromTheWindow();
    void closeDuringResetSync();
    void stationTakesThePortFromTheConsole();
    void consoleLendsToFlash();
    void lockedFolder_data();
    void lockedFolder();
    void longPasteSaid_data();
    void longPasteSaid();

private:
    // Gives the full path of the image written, or an empty string when the write failed.
    QString writeImage(qsizetype size, const QString& name = QStringLiteral("firmware.img"));
    bool openPort(DeskWindow& window);

    // Working directory of all the cases, removed with its files when the test object goes. Files
    // left by one case are still there for the next, unless init() or the case itself removes
    // them.
    QTemporaryDir m_dir;
};

void TestWindow::initTestCase() {
    QVERIFY(m_dir.isValid());
    // Relative names such as w800.ini and gain-backup.txt resolve against the working directory,
    // so the move keeps the cases away from files in the folder where the test was started.
    QVERIFY(QDir::setCurrent(m_dir.path()));
}

// Every case starts as a first run: no port or line sent by an earlier case is restored.
void TestWindow::init() {
    // A missing file makes remove() return false, which does not matter here. It does not remove a
    // folder, so the cases that put a folder named w800.ini in place take it away themselves.
    QFile::remove("w800.ini");
    QFile::remove("w800-history.txt");
}

// Each row fills either the messages or the percents. The log and the bar always have an expected
// value, so a row also shows that the other one was left alone.
void TestWindow::updateText_data() {
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QList<int>>("percents");
    QTest::addColumn<QString>("log");
    QTest::addColumn<int>("bar");

    const QList<int> none;
    QTest::newRow("progress") << QStringList{} << QList{57} << "start" << 57;
    // A percent out of range is dropped, not clamped: after 150 the bar still stands at 10, not at
    // 100, and -1 does not bring it to 0.
    QTest::newRow("progress above range") << QStringList{} << QList{150} << "start" << 10;
    QTest::newRow("progress below range") << QStringList{} << QList{-1} << "start" << 10;
    // Progress has its own signal: a message is text, whatever it holds.
    QTest::newRow("progress marker is text")
        << QStringList{"Bar:57"} << none << "startBar:57" << 10;
    // Messages join without a separator, so one that is to stand on its own line must bring its
    // line feed.
    QTest::newRow("text continues the line")
        << QStringList{"ab", "cd"} << none << "startabcd" << 10;
    QTest::newRow("line feed inside text") << QStringList{"ab\ncd"} << none << "startab\ncd" << 10;
    // With "start" in the log, "ab\r\n" gives "start\nab\n": the text is put on a new line and its
    // CR LF counts as one line end. A bare LF, as in the row above, breaks the line just where it
    // stands.
    QTest::newRow("CR LF starts a paragraph") << QStringList{"ab\r\n"} << none << "start\nab\n"
                                              << 10;
}

void TestWindow::updateText() {
    QFETCH(QStringList, messages);
    QFETCH(QList<int>, percents);
    QFETCH(QString, log);
    QFETCH(int, bar);
    auto window = makeWindow({});
    // No line feed at the end, so the rows can tell text that continues the line from text that
    // starts a new one.
    window->form()->textEdit->setPlainText("start");
    // A start value other than 0 tells a bar left alone from one that was set back.
    window->form()->progressBar->setValue(10);
    for (int percent : percents)
        window->showProgress(percent);
    for (const QString& message : messages)
        window->updateText(message);
    QCOMPARE(window->form()->textEdit->toPlainText(), log);
    QCOMPARE(window->form()->progressBar->value(), bar);
}

// Typing into the log changed the chip's lines once; now it changes nothing.
void TestWindow::logIsReadOnly() {
    auto window = makeWindow({});
    QTextEdit* log = window->form()->textEdit;
    log->setPlainText("tick 26");
    // With the cursor at the start, text inserted at the cursor would land before "tick 26". The
    // expected log shows that updateText() adds at the end wherever the user's cursor stands.
    QTextCursor cursor = log->textCursor();
    cursor.movePosition(QTextCursor::Start);
    log->setTextCursor(cursor);
    QTest::keyClicks(log, "AT+VER");
    window->updateText("\ntick 27");
    QCOMPARE(log->toPlainText(), QString("tick 26\ntick 27"));
}

void TestWindow::tabLeavesTheLog() {
    auto window = makeWindow({});
    window->show();
    // Keyboard focus needs an active window; without this wait focusWidget() could still be null
    // at the check below.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    Ui_MainWindow* ui = window->form();
    ui->textEdit->setFocus();
    // An editable text field would take Tab as a character. The focus must move on to the send
    // line instead, and the empty log shows that no tab was inserted.
    QTest::keyClick(ui->textEdit, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), ui->sendEdit);
    QCOMPARE(ui->textEdit->toPlainText(), QString());
}

void TestWindow::downloadNeedsOpenPort() {
    auto window = makeWindow({});
    window->form()->uploadButton->click();
    // Compared right after the click, with no wait: the refusal is written by the click itself.
    // The comparison covers the whole log, so a second line would fail it.
    QCOMPARE(window->form()->textEdit->toPlainText(), QString("请先打开串口！\n"));
    QCOMPARE(window->worker()->state(), Worker::State::Closed);
}

void TestWindow::downloadNeedsAnImage_data() {
    QTest::addColumn<QString>("field");
    QTest::newRow("empty") << "";
    // A field of blanks counts as no image, the same as an empty one.
    QTest::newRow("spaces") << "   ";
}

// Said in the window's words, and nothing reaches the chip: the console stays open.
void TestWindow::downloadNeedsAnImage() {
    QFETCH(QString, field);
    PtyPair pty;
    auto window = makeWindow({pty.slavePath()});
    QVERIFY(openPort(*window));
    window->form()->hexfileCombox->setEditText(field);
    window->form()->uploadButton->click();
    QCOMPARE(window->form()->textEdit->toPlainText(),
             QString("未选择固件：请先在“固件”中选择或输入固件文件。\n"));
    QCOMPARE(window->form()->pushButton_open->text(), kCloseCaption);
    // Sent after the refusal, to show that the console still reads the port. The log already holds
    // the refusal line, hence endsWith() and not a comparison of the whole text.
    pty.write("still here\n");
    QVERIFY(QTest::qWaitFor(
        [&] { return window->form()->textEdit->toPlainText().endsWith("still here\n"); }, 5000));
}

// A port the scan does not list (a pty, a link) is typed into the box, opened, and stays there
// over rescans; a listed port that vanishes leaves the list.
void TestWindow::typedPortPath() {
    PtyPair pty;
    // The list is shared with the window's port lister, so clearing it further down acts like
    // unplugging: the next scan finds nothing.
    auto present = std::make_shared<QStringList>(QStringList{"/dev/ttyTarnwellListed"});
    const auto window = makePluggableWindow(present);
    Ui_MainWindow* ui = window->form();
    QCOMPARE(ui->portCombox->count(), 1);
    ui->portCombox->setFocus();
    // Selecting the listed name first makes the typed path replace it; without this the keys would
    // be added to the text already there.
    ui->portCombox->lineEdit()->selectAll();
    QTest::keyClicks(ui->portCombox->lineEdit(), pty.slavePath());
    QVERIFY(openPort(*window));
    pty.write("typed port\n");
    QVERIFY(QTest::qWaitFor([&] { return ui->textEdit->toPlainText() == "typed port\n"; }, 5000));
    present->clear();
    // The listed port going away proves that a rescan has taken place. Only then does it mean
    // anything that the typed path and the open port are still there. findText() gives -1 for a
    // missing entry.
    QVERIFY(QTest::qWaitFor([&] { return ui->portCombox->findText("/dev/ttyTarnwellListed") < 0; },
                            5000));
    QCOMPARE(ui->portCombox->currentText(), pty.slavePath());
    QCOMPARE(ui->pushButton_open->text(), kCloseCaption);
}

void TestWindow::sendRow_data() {
    QTest::addColumn<int>("lineEnd");
    // The enum's values double as positions in the line end box, which is why they are stored as
    // int and passed to setCurrentIndex().
    QTest::newRow("CR") << int(LineEnd::CR);
    QTest::newRow("LF") << int(LineEnd::LF);
    QTest::newRow("CR LF") << int(LineEnd::CRLF);
}

// Enter sends the line with the chosen end; the simulated chip answers, and the answer shows.
void TestWindow::sendRow() {
    QFETCH(int, lineEnd);
    ChipSim chip;
    QVERIFY(chip.start({}));
    auto window = makeWindow({chip.portName()});
    Ui_MainWindow* ui = window->form();
    QVERIFY(openPort(*window));
    ui->lineEndBox->setCurrentIndex(lineEnd);
    QTest::keyClicks(ui->sendEdit, "AT+VER");
    QTest::keyClick(ui->sendEdit, Qt::Key_Return);
    // A line that was sent leaves the field empty; sendNeedsOpenPort() shows the other outcome,
    // where the line stays.
    QCOMPARE(ui->sendEdit->text(), QString());
    QVERIFY2(
        QTest::qWaitFor([&] { return ui->textEdit->toPlainText().contains("+OK=1.0.0"); }, 5000),
        qPrintable(ui->textEdit->toPlainText()));
    // Asks the chip what it received: the event names the bare command, whichever line end was
    // chosen.
    QVERIFY(chip.waitForEvent("at AT+VER", std::chrono::seconds(5)));
}

void TestWindow::sendNeedsOpenPort() {
    auto window = makeWindow({});
    Ui_MainWindow* ui = window->form();
    QTest::keyClicks(ui->sendEdit, "AT");
    QTest::keyClick(ui->sendEdit, Qt::Key_Return);
    QCOMPARE(ui->textEdit->toPlainText(), QString("请先打开串口！\n"));
    // The refused line is kept, so the user can open the port and press Enter again without
    // retyping it.
    QCOMPARE(ui->sendEdit->text(), QString("AT"));
}

void TestWindow::sentLinesEchoed_data() {
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("log");
    // Empty settings mean that no w800.ini is written, so this row shows what a first run does.
    QTest::newRow("by default") << QByteArray() << "» AT+VER\n";
    QTest::newRow("turned off") << QByteArray("[console]\nEcho=0\n") << "";
}

// A line sent shows in the log, marked as sent, unless the settings turn that off.
void TestWindow::sentLinesEchoed() {
    QFETCH(QByteArray, settings);
    if (!settings.isEmpty())
        QVERIFY(writeFile("w800.ini", settings));
    PtyPair pty;
    auto window = makeWindow({pty.slavePath()});
    Ui_MainWindow* ui = window->form();
    QVERIFY(openPort(*window));
    QTest::keyClicks(ui->sendEdit, "AT+VER");
    QTest::keyClick(ui->sendEdit, Qt::Key_Return);
    // One read may bring only part of the line, say "AT+" and then "VER", so the pieces are
    // gathered across the polls. The log is compared once the bytes have left the port, in the row
    // without an echo too.
    QByteArray sent;
    QVERIFY(QTest::qWaitFor(
        [&] {
            sent += pty.read(std::chrono::milliseconds(50));
            return sent.contains("AT+VER");
        },
        5000));
    QTEST(ui->textEdit->toPlainText(), "log");
    // Closing writes the settings, so the file read after it holds what this window stored: echo
    // on for the default row, off for the row with Echo=0.
    QVERIFY(window->close());
    window.reset();
    // The window keeps the choice as it found it.
    QCOMPARE(SettingsFile("w800.ini").console().echo, !settings.contains("Echo=0"));
}

// Without a line end the chip keeps collecting: the next line completes the command.
void TestWindow::lineEndWithoutEnd() {
    ChipSim chip;
    QVERIFY(chip.start({}));
    auto window = makeWindow({chip.portName()});
    Ui_MainWindow* ui = window->form();
    QVERIFY(openPort(*window));
    // Enter sends "AT+V" with nothing after it. "ER" with a CR follows, and the chip must see the
    // single command "AT+VER", not two broken ones.
    ui->lineEndBox->setCurrentIndex(LineEnd::None);
    QTest::keyClicks(ui->sendEdit, "AT+V");
    QTest::keyClick(ui->sendEdit, Qt::Key_Return);
    ui->lineEndBox->setCurrentIndex(LineEnd::CR);
    QTest::keyClicks(ui->sendEdit, "ER");
    QTest::keyClick(ui->sendEdit, Qt::Key_Return);
    QVERIFY(chip.waitForEvent("at AT+VER", std::chrono::seconds(5)));
    QVERIFY(
        QTest::qWaitFor([&] { return ui->textEdit->toPlainText().contains("+OK=1.0.0"); }, 5000));
}

// Up and Down walk the lines sent, in this window and in the next one.
void TestWindow::historyAcrossStarts() {
    PtyPair pty;
    auto window = makeWindow({pty.slavePath()});
    // The next window should read back just the lines this window writes at its close.
    QFile::remove(window->historyFile());
    QLineEdit* send = window->form()->sendEdit;
    QVERIFY(openPort(*window));
    // "AT+VER" goes out twice in a row but takes one place in the history, as the walk and the
    // entries checked at the end show.
    for (const char* line : {"AT", "AT+VER", "AT+VER", "AT+Z"}) {
        QTest::keyClicks(send, line);
        QTest::keyClick(send, Qt::Key_Return);
    }
    // A draft that is not sent. Walking up must set it aside, and walking down past the newest
    // line must bring it back.
    QTest::keyClicks(send, "half");
    // Four steps up through three entries: the fourth finds nothing older than "AT" and stays
    // there.
    const QStringList walk{"AT+Z", "AT+VER", "AT", "AT"};
    for (const QString& expected : walk) {
        QTest::keyClick(send, Qt::Key_Up);
        QCOMPARE(send->text(), expected);
    }
    for (const char* expected : {"AT+VER", "AT+Z", "half"}) {
        QTest::keyClick(send, Qt::Key_Down);
        QCOMPARE(send->text(), QString(expected));
    }
    QVERIFY(window->close());
    window.reset();

    // No port is needed to walk the history. The draft "half" was never sent, so it is missing
    // from the entries the new window loads.
    auto next = makeWindow({});
    QLineEdit* nextSend = next->form()->sendEdit;
    QTest::keyClick(nextSend, Qt::Key_Up);
    QCOMPARE(nextSend->text(), QString("AT+Z"));
    QCOMPARE(next->consoleRow()->history().entries(), QStringList({"AT", "AT+VER", "AT+Z"}));
}

// The newest lines are kept, in the file as in memory.
void TestWindow::historyIsBounded() {
    ConsoleHistory history;
    QStringList sent;
    // Fifty lines more than the history holds, each one different, because a line repeated at once
    // would not take a place of its own and the count would fall short.
    for (int i = 0; i < ConsoleHistory::kMaxEntries + 50; ++i) {
        sent << QString("AT+N=%1").arg(i);
        history.add(sent.constLast());
    }
    // The oldest fifty, "AT+N=0" to "AT+N=49", must have dropped out, so the history starts at
    // "AT+N=50".
    const QStringList kept = sent.mid(50);
    QCOMPARE(history.entries(), kept);
    const QString path = m_dir.filePath("bounded-history.txt");
    QString error;
    QVERIFY2(history.save(path, &error), qPrintable(error));
    ConsoleHistory loaded;
    loaded.load(path);
    QCOMPARE(loaded.entries(), kept);
    // After a load the walk begins past the newest entry, so the first step back returns the last
    // line sent. The argument is the draft to keep, here an empty one.
    QCOMPARE(loaded.older(QString()), kept.constLast());
}

void TestWindow::lineEndAndSpeedRemembered_data() {
    QTest::addColumn<int>("lineEnd");
    QTest::addColumn<QString>("speed");
    // The text that must appear in w800.ini. The setting is stored as a word, not as the box's
    // position, and "none" is in lower case where the others are capitals.
    QTest::addColumn<QByteArray>("written");

    QTest::newRow("LF, listed speed") << int(LineEnd::LF) << "921600" << QByteArray("LineEnd = LF");
    QTest::newRow("CR LF, typed speed")
        << int(LineEnd::CRLF) << "57600" << QByteArray("LineEnd = CRLF");
    QTest::newRow("none") << int(LineEnd::None) << "2000000" << QByteArray("LineEnd = none");
    QTest::newRow("CR") << int(LineEnd::CR) << "115200" << QByteArray("LineEnd = CR");
}

// Both go into w800.ini at close and come back in the next window; the speed is the one the
// console opens at.
void TestWindow::lineEndAndSpeedRemembered() {
    QFETCH(int, lineEnd);
    QFETCH(QString, speed);
    QFETCH(QByteArray, written);
    auto window = makeWindow({});
    Ui_MainWindow* ui = window->form();
    // With no settings file yet, the box offers exactly the speeds of the table and no extra
    // entry.
    QCOMPARE(ui->baudCombox->count(), ConsoleRow::kSpeeds.size());
    ui->lineEndBox->setCurrentIndex(lineEnd);
    // The speed is typed over the old one, as a user would do it, which also covers a value the
    // list does not offer. No port is opened in this case: closing the window is enough to store
    // both choices.
    ui->baudCombox->setFocus();
    ui->baudCombox->lineEdit()->selectAll();
    QTest::keyClicks(ui->baudCombox->lineEdit(), speed);
    QVERIFY(window->close());
    window.reset();
    const QByteArray ini = readFile("w800.ini");
    QVERIFY2(ini.contains(written) && ini.contains("SerialBaudRate = " + speed.toLatin1()),
             ini.constData());

    auto next = makeWindow({});
    QCOMPARE(next->form()->lineEndBox->currentIndex(), lineEnd);
    QCOMPARE(next->form()->baudCombox->currentText(), speed);
}

void TestWindow::consoleFormats_data() {
    QTest::addColumn<bool>("hex");
    QTest::addColumn<bool>("timestamps");
    QTest::addColumn<QString>("pattern");

    // Matches a prefix such as "[12:34:56.789] ": the digits change with each run, so the shape is
    // checked and not the time.
    const QString stamp = R"(\[\d\d:\d\d:\d\d\.\d\d\d\] )";
    // The seven bytes leave nine of the sixteen places in a row empty. Each place takes three
    // columns, so 27 blanks keep the text column aligned. There the CR and both LFs show as dots,
    // giving "AT..OK."; the bars and dots are escaped because this is a pattern.
    const QString row =
        "00000000  41 54 0d 0a 4f 4b 0a " + QString(9 * 3, ' ') + " \\|AT\\.\\.OK\\.\\|\n";
    QTest::newRow("text") << false << false << "AT\nOK\n";
    // Text gets one stamp for each line. The hex output below gets a single stamp, because the
    // same seven bytes fit in one row.
    QTest::newRow("stamped text") << false << true << stamp + "AT\n" + stamp + "OK\n";
    QTest::newRow("hex") << true << false << row;
    QTest::newRow("stamped hex") << true << true << stamp + row;
}

// As `monitor --hex` and `--timestamps` show it; a short hex row comes once the chip is quiet.
void TestWindow::consoleFormats() {
    QFETCH(bool, hex);
    QFETCH(bool, timestamps);
    QFETCH(QString, pattern);
    PtyPair pty;
    auto window = makeWindow({pty.slavePath()});
    Ui_MainWindow* ui = window->form();
    // The formats are chosen before the port opens, so the whole output is written in one of them.
    ui->hexBox->setChecked(hex);
    ui->timestampsBox->setChecked(timestamps);
    QVERIFY(openPort(*window));
    pty.write("AT\r\nOK\n");
    const QRegularExpression expected("^" + pattern + "$");
    // The wait covers the delay of a short hex row: seven bytes do not fill it, so it appears only
    // after the line has gone quiet.
    QVERIFY2(QTest::qWaitFor([&] { return expected.match(ui->textEdit->toPlainText()).hasMatch(); },
                             5000),
             qPrintable(ui->textEdit->toPlainText()));
}

// Ctrl+F opens the bar; every match is highlighted, Enter goes on, Shift+Enter back, round the
// ends; Esc closes the bar and drops the highlights.
void TestWindow::findInLog() {
    auto window = makeWindow({});
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    Ui_MainWindow* ui = window->form();
    // The match positions follow from this text: "tick 1\n" takes 0 to 6 and "boot\n" 7 to 11, so
    // the other two matches start at 12 and 19.
    window->appendConsole("tick 1\nboot\ntick 2\ntick 3\n");
    QVERIFY(!ui->findBar->isVisible());
    QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(ui->findBar->isVisible());
    QCOMPARE(QApplication::focusWidget(), ui->findEdit);
    QTest::keyClicks(ui->findEdit, "tick");
    // Searching follows the typing: the count, the highlights and the first selection are there
    // before Enter is pressed.
    QCOMPARE(window->logFinder()->matchCount(), 3);
    QCOMPARE(ui->textEdit->extraSelections().size(), 3);
    QCOMPARE(ui->findStatus->text(), QString("3 个匹配"));
    const auto selectedAt = [&] {
        return ui->textEdit->textCursor().selectionStart();
    };
    QCOMPARE(selectedAt(), 0);
    QTest::keyClick(ui->findEdit, Qt::Key_Return);
    QCOMPARE(selectedAt(), 12);
    QTest::keyClick(ui->findEdit, Qt::Key_Return);
    QCOMPARE(selectedAt(), 19);
    // The third Enter goes past the last match at 19 and comes round to 0. Shift+Enter then goes
    // round the other way, back to 19, and the button steps on to 12.
    QTest::keyClick(ui->findEdit, Qt::Key_Return);
    QCOMPARE(selectedAt(), 0);
    QTest::keyClick(ui->findEdit, Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(selectedAt(), 19);
    ui->findPreviousButton->click();
    QCOMPARE(selectedAt(), 12);
    QCOMPARE(ui->textEdit->textCursor().selectedText(), QString("tick"));
    window->appendConsole("tick 4\n");
    // Text that arrives while the bar is open is searched too. The new highlight may come a little
    // later, so the case waits for it instead of checking at once.
    QVERIFY(QTest::qWaitFor([&] { return ui->textEdit->extraSelections().size() == 4; }));
    QTest::keyClick(ui->findEdit, Qt::Key_Escape);
    QVERIFY(!ui->findBar->isVisible());
    QVERIFY(ui->textEdit->extraSelections().isEmpty());
}

void TestWindow::findCountInEnglish_data() {
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QString>("status");
    QTest::newRow("one") << QByteArray("boot\ntick 1\n") << QString("1 match");
    QTest::newRow("several") << QByteArray("tick 1\ntick 2\n") << QString("2 matches");
    // One match more than the finder will highlight: the count stops at the limit and a plus sign
    // says that there are more.
    QTest::newRow("past the highlight limit")
        << QByteArray("tick\n").repeated(LogFinder::kMaxHighlights + 1)
        << QString("%1+ matches").arg(LogFinder::kMaxHighlights);
}

// The find bar's count takes the English catalogue's singular and plural.
void TestWindow::findCountInEnglish() {
    QFETCH(QByteArray, log);
    QFETCH(QString, status);
    QTranslator english;
    QVERIFY(english.load(QStringLiteral(":/i18n/tarnwell_en.qm")));
    // The singular and plural come from the catalogue at the moment the count is put into words,
    // so it must be installed before the typing below.
    QVERIFY(QCoreApplication::installTranslator(&english));
    auto window = makeWindow({});
    Ui_MainWindow* ui = window->form();
    window->appendConsole(log);
    // Opened by a direct call, since the window is not shown here and has no focus to receive
    // Ctrl+F.
    window->logFinder()->open();
    QTest::keyClicks(ui->findEdit, "tick");
    // The text is copied while the catalogue is installed and compared after its removal. A
    // failing comparison leaves the function at once, and the cases after it expect the Chinese
    // captions.
    const QString shown = ui->findStatus->text();
    QCoreApplication::removeTranslator(&english);
    QCOMPARE(shown, status);
}

// The settings may lie elsewhere than the working directory: the console history and the gain
// backup go beside them.
void TestWindow::settingsElsewhere() {
    const QString folder = m_dir.filePath("config/tarnwell");
    const QString settings = folder + "/w800.ini";
    QFile::remove(settings);
    // A backup left in the working directory by another case would make the check for its absence
    // below fail.
    QFile::remove("gain-backup.txt");
    ChipSim chip;
    QVERIFY(chip.start({"--erase-seconds", "0.2"}));
    WindowDependencies dependencies;
    dependencies.portFolder.clear();
    // The window calls the lister again at each scan, so the lambda holds its own copy of the port
    // name.
    dependencies.portLister = [port = chip.portName()] {
        return std::optional(QStringList{port});
    };
    dependencies.settingsFile = settings;
    auto window = std::make_unique<DeskWindow>(std::move(dependencies));
    // Already true after construction: the first-run settings are written at the start, and the
    // folder, which this case does not create, comes with them.
    QVERIFY(QFile::exists(settings));
    Ui_MainWindow* ui = window->form();
    // The .fls ending asks for a full flash, the kind of download that makes a gain backup;
    // fullFlashFromTheWindow() shows that an .img leaves none.
    ui->hexfileCombox->setEditText(writeImage(5000, "firmware.fls"));
    ui->checkBox_erase->setChecked(false);
    QVERIFY(openPort(*window));
    ui->uploadButton->click();
    QVERIFY2(QTest::qWaitFor([&] { return ui->textEdit->toPlainText().contains("file success!"); },
                             30000),
             qPrintable(ui->textEdit->toPlainText()));
    QVERIFY(QFile::exists(folder + "/gain-backup.txt"));
    QVERIFY(!QFile::exists("gain-backup.txt"));
    // One line has to be sent, or the history file checked after the close would have nothing to
    // hold.
    QTest::keyClicks(ui->sendEdit, "AT");
    QTest::keyClick(ui->sendEdit, Qt::Key_Return);
    QVERIFY(window->close());
    QCOMPARE(readFile(folder + "/w800-history.txt"), QByteArray("AT\n"));
    QVERIFY(!QFile::exists("w800.ini"));
}

void TestWindow::openMissingPort() {
    auto window = makeWindow({"/dev/tarnwell-missing"});
    Ui_MainWindow* ui = window->form();
    ui->pushButton_open->click();
    // The box is locked by the click itself, while the attempt is under way. It is checked at once
    // because no event has been handled since the click, so the failure cannot have unlocked it
    // yet.
    QVERIFY(!ui->portCombox->isEnabled());
    QVERIFY(QTest::qWaitFor([&] { return ui->portCombox->isEnabled(); }, 5000));
    // The message has its own wait, so the case does not depend on whether the box or the log
    // changes first.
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
    // Checked after the text has appeared, so the bytes that look like progress have been through
    // the window by now.
    QCOMPARE(ui->progressBar->value(), 0);

    ui->pushButton_open->click();
    // The box follows the closed port, not the click.
    QVERIFY(QTest::qWaitFor([&] { return ui->pushButton_open->text() == kOpenCaption; }, 5000));
    QVERIFY(ui->portCombox->isEnabled());
}

namespace {
// The bytes that the log's gap lines say were not shown.
qsizetype notShown(const QString& log) {
    static const QRegularExpression gap(QStringLiteral("\u2026 (\\d+) 字节未显示"));
    qsizetype bytes = 0;
    for (auto match = gap.globalMatch(log); match.hasNext();)
        bytes += match.next().captured(1).toLongLong();
    return bytes;
}
} // namespace

// A megabyte without a line feed arrives over the port while the event loop keeps serving;
// each byte is shown or counted in a gap, when it came faster than the log draws.
void TestWindow::longConsoleLineKeepsWindowAnswering() {
    PtyPair pty;
    auto window = makeWindow({pty.slavePath()});
    window->show();
    QVERIFY(openPort(*window));
    const QTextDocument* log = window->form()->textEdit->document();
    constexpr int kBytes = 1024 * 1024;
    // Started before the first byte is sent, so the whole arrival is measured.
    StallMeter stalls;
    // A megabyte is far more than a terminal buffers, so the write blocks until the other side has
    // read. On this thread it would hold up the very event loop whose stalls are measured.
    std::thread chip([&pty] { pty.write(QByteArray(kBytes, 'x')); });
    // The result is kept and checked after join(). QVERIFY leaves the function on failure, and
    // destroying a thread that has not been joined ends the whole program.
    const bool shown = QTest::qWaitFor(
        [&] {
            const QString text = log->toPlainText();
            // The gap lines contain no "x", so the letters counted are the bytes shown. Together
            // with the bytes the gaps name they must come to 1,048,576; a lost or doubled byte
            // would keep the sum from matching.
            return text.count(u'x') + notShown(text) == kBytes;
        },
        60000);
    chip.join();
    QVERIFY(shown);
    // The input has no line feed, so the view must break the run itself, and the longest line
    // reaches exactly the limit.
    QCOMPARE(longestLine(log), int(ConsoleLogView::kMaxLineLength));
    // Generous: a frozen window stalls for minutes, a busy test machine for a fraction of a second.
    QVERIFY2(stalls.longestMs() < 1000, qPrintable(QString::number(stalls.longestMs())));
}

void TestWindow::logSave_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");

    QTest::newRow("writable") << m_dir.filePath("saved.txt") << "";
    // /dev/full can be opened but refuses each write, so this error comes after the open has
    // succeeded. In the next row the open itself fails.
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
    window->appendConsole("first line\nsecond line 中文\n");
    auto* writer = window->findChild<LogFileWriter*>();
    QVERIFY(writer);
    // The spy is in place before the save starts, so a write that finishes quickly is not missed.
    QSignalSpy finished(writer, &LogFileWriter::finished);

    window->saveLogTo(path);
    QVERIFY(finished.wait(5000));
    // The box is a child of the window and does not hold up the caller, so the test can look it up
    // here. After a good save there must be none.
    auto* box = window->findChild<QMessageBox*>();
    if (reason.isEmpty()) {
        QVERIFY(!box);
        // The file is compared byte for byte: UTF-8, with bare line feeds.
        QCOMPARE(readFile(path), QString("first line\nsecond line 中文\n").toUtf8());
        return;
    }
    QVERIFY(box);
    QCOMPARE(box->windowTitle(), QString("保存接收"));
    QVERIFY2(box->text().contains(path) && box->text().contains(reason), qPrintable(box->text()));
    box->close();
}

void TestWindow::floodKeptWholeInSavedLog_data() {
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("gapEnd");

    // The gap's wording depends on the log file: it may point the user there only while one is
    // being saved.
    QTest::newRow("log file saved") << true << "未显示；全部内容都在日志文件中";
    QTest::newRow("no log file") << false << "未显示";
}

// A burst larger than the view draws is shown after a gap; a log file being saved takes every
// byte of it, the bytes the gap leaves out too.
void TestWindow::floodKeptWholeInSavedLog() {
    QFETCH(bool, saved);
    QFETCH(QString, gapEnd);
    QTemporaryDir dir;
    const QString path = dir.filePath("kept.txt");
    auto window = makeWindow({});
    // Shown before the save begins. The file must start with it, and the later text must follow
    // on.
    window->appendConsole("before the save\n");
    if (saved) {
        QSignalSpy finished(window->findChild<LogFileWriter*>(), &LogFileWriter::finished);
        window->saveLogTo(path);
        QVERIFY(finished.wait(5000));
        // The signal's second argument carries the error; an empty one means that the save worked.
        QCOMPARE(finished.first().at(1).toString(), QString());
    }
    QByteArray flood;
    // Three times what the view draws at once, so a gap is certain. The lines are numbered, so a
    // piece lost, doubled or out of place changes the comparison of the whole file.
    for (int i = 0; flood.size() < 3 * ConsoleGap::kDrawable; ++i)
        flood += "line " + QByteArray::number(i) + " 中文\n";
    // The first ten lines take 14 bytes each, so 100 bytes hold seven lines and the "li" of the
    // next. The flood thus continues a line left open, and both the view and the file have to cope
    // with that.
    window->appendConsole(flood.left(100));
    window->appendConsole(flood.mid(100));

    const QString shown = window->form()->textEdit->toPlainText();
    // The line mode makes ^ and $ match at each line, so the gap must stand on a line of its own
    // and end with the wording of this row.
    const QRegularExpression gapLine("^\u2026 \\d+ 字节" + QRegularExpression::escape(gapEnd) + "$",
                                     QRegularExpression::MultilineOption);
    QVERIFY2(gapLine.match(shown).hasMatch(), qPrintable(shown.left(200)));
    // The bytes just after the cut are among those left out: the gap takes the front of the burst,
    // and the view goes on with its end.
    QVERIFY(!shown.contains(QString::fromUtf8(flood.mid(100, 2000))));
    if (!saved) {
        QVERIFY(!QFile::exists(path));
        return;
    }
    const QByteArray whole = "before the save\n" + flood;
    // The writer works on after appendConsole() has returned, so the size is waited for. A file
    // that is too long ends the wait as well and then fails the comparison.
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo(path).size() >= whole.size(); }, 5000));
    QCOMPARE(readFile(path), whole);
}

// Missing speeds and gain take their first-run values and are written at close; a speed that is
// there but no number is reported at open and nothing reaches the worker.
void TestWindow::settingsRepairedAndChecked() {
    // Holds a foreign section, a speed that is no number, and neither an upgrade speed nor a gain,
    // so one file covers what is kept, what is reported and what is filled in.
    QVERIFY(writeFile("w800.ini", "[other]\nx = 1\n[upload]\nSerialBaudRate = abc\n"));
    auto window = makeWindow({"/dev/tarnwell-missing"});
    Ui_MainWindow* ui = window->form();
    ui->pushButton_open->click();
    // The whole log is compared: the bad speed is the one thing reported, and no attempt to open
    // the missing port follows it.
    QCOMPARE(ui->textEdit->toPlainText(),
             QString("SerialBaudRate in w800.ini is not a number: 'abc'\n"));
    QVERIFY(ui->portCombox->isEnabled());
    QCOMPARE(window->worker()->state(), Worker::State::Closed);

    QVERIFY(window->close());
    const QByteArray written = readFile("w800.ini");
    // The foreign section and even "abc" come back as they were. The missing keys are added after
    // the existing ones in their section, and a blank line now parts the two sections.
    QVERIFY2(written.startsWith("[other]\nx = 1\n\n[upload]\nSerialBaudRate = abc\n"
                                "UpgradeBaudRate = 2000000\nGain = 0x74, 0x66,"),
             written.constData());
}

void TestWindow::unreadableSettingsLeftAlone_data() {
    QTest::addColumn<SettingsTarget>("target");
    QTest::addColumn<QString>("reason");

    QTest::newRow("folder") << SettingsTarget::Folder << "not a regular file";
    QTest::newRow("FIFO nobody writes") << SettingsTarget::Fifo << "not a regular file";
    QTest::newRow("link to /dev/full") << SettingsTarget::EndlessDevice << "not a regular file";
    QTest::newRow("over 1 MiB") << SettingsTarget::Oversized << "larger than 1 MiB";
}

// The window starts, says why the file was not read, and leaves it as it was at close.
void TestWindow::unreadableSettingsLeftAlone() {
    QFETCH(SettingsTarget, target);
    QFETCH(QString, reason);
    // mkfifo() takes a file name in bytes, not a QString.
    const QByteArray name = QFile::encodeName("w800.ini");
    switch (target) {
    case SettingsTarget::Folder:
        QVERIFY(QDir().mkdir("w800.ini"));
        break;
    case SettingsTarget::Fifo:
        // Opening a FIFO to read blocks until somebody opens it to write. Nobody does here, so the
        // window must turn it away without waiting for data.
        QCOMPARE(mkfifo(name.constData(), 0600), 0);
        break;
    case SettingsTarget::EndlessDevice:
        // Reading /dev/full yields zero bytes without end, and the link hides the device behind an
        // ordinary name, so what counts is the target's kind and not the link's.
        QVERIFY(QFile::link("/dev/full", "w800.ini"));
        break;
    case SettingsTarget::Oversized: {
        QFile file("w800.ini");
        // resize() sets the length without writing any data, so the file is quickly made and still
        // far over the limit.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(17 * 1024 * 1024));
        break;
    }
    }
    const QFileInfo before("w800.ini");
    const QString message = "Settings not read from w800.ini: " + reason;
    // Announced before the window is built, because the warning comes during construction. Qt Test
    // also fails the case if the announced message does not appear.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(message + "; the file is left as it is"));

    auto window = makeWindow({});
    QVERIFY(window->form()->textEdit->toPlainText().contains(message));
    const auto* box = window->findChild<QMessageBox*>();
    // The box is already there when construction ends and does not block it, so no
    // MessageBoxAnswerer is needed here, unlike in settingsWriteFailsAtClose().
    QVERIFY(box);
    QVERIFY2(box->text().startsWith("无法读取设置文件 " + QDir::current().filePath("w800.ini")),
             qPrintable(box->text()));
    QVERIFY(window->close());
    window.reset();

    const QFileInfo after("w800.ini");
    QCOMPARE(after.isSymLink(), before.isSymLink());
    QCOMPARE(after.isDir(), before.isDir());
    QCOMPARE(after.size(), before.size());
    QCOMPARE(after.lastModified(), before.lastModified());
    // Cleared away here because init() removes files but not folders: a folder left behind would
    // meet the next case at its start.
    QVERIFY(target == SettingsTarget::Folder ? QDir().rmdir("w800.ini")
                                             : QFile::remove("w800.ini"));
}

void TestWindow::settingsWriteFailsAtClose_data() {
    QTest::addColumn<bool>("fullDisk");
    QTest::addColumn<bool>("folderInTheWay");

    QTest::newRow("full disk") << true << false;
    // Put there after the start: one there at start is never written (see above).
    QTest::newRow("folder in the way") << false << true;
}

// The user learns that the settings were lost: in a message box, on standard error and in the log.
void TestWindow::settingsWriteFailsAtClose() {
    QFETCH(bool, fullDisk);
    QFETCH(bool, folderInTheWay);
    auto window = makeWindow({});
    // The window wrote its first-run file at the start, so there is a file to remove, and a folder
    // of the same name takes its place. In the other row the left side is true and nothing is
    // touched.
    QVERIFY(!folderInTheWay || (QFile::remove("w800.ini") && QDir().mkdir("w800.ini")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Settings not saved to w800.ini: .+"));
    // Running before close(), which does not return until the box has been answered.
    MessageBoxAnswerer answerer;
    {
        // The limit is meant for the close alone: it ends with this block, so the writes after it
        // work again. At 0 no file may take a single byte.
        std::optional<FileSizeLimit> limit;
        if (fullDisk)
            limit.emplace(0);
        // A failed save is reported but does not keep the window open: the close is still
        // accepted.
        QVERIFY(window->close());
    }
    QVERIFY(window->form()->textEdit->toPlainText().contains("Settings not saved to w800.ini: "));
    QVERIFY2(answerer.text().startsWith("无法将设置保存到 " + QDir::current().filePath("w800.ini")),
             qPrintable(answerer.text()));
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
    // Makes sure that the worker is really at work, so that the close below has something to stop.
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
    // The pseudo-terminal itself stays open and readable, so what closes the port is its absence
    // from the scan and not a failed read.
    present->clear(); // the board is unplugged: the next scan misses the port
    QVERIFY(QTest::qWaitFor([&] { return window->form()->pushButton_open->text() == kOpenCaption; },
                            5000));
    QCOMPARE(window->worker()->state(), Worker::State::Closed);
    QVERIFY(window->form()->portCombox->isEnabled());
    // A listed port that vanishes leaves the box empty, even though it was the one in use.
    QCOMPARE(window->form()->portCombox->count(), 0);
}

QString TestWindow::writeImage(qsizetype size, const QString& name) {
    const QString path = m_dir.filePath(name);
    // The file is three bytes longer than asked for: 5000 gives 5003, with "END" marking its tail.
    // If the write fails the path is empty, and the window would refuse the download for want of
    // an image.
    return writeFile(path, QByteArray(size, 'w') + "END") ? path : QString();
}

// Call it with the port closed: the same button closes an open port. The click only starts the
// opening, so the caption is waited for, and false after five seconds means that it never changed.
bool TestWindow::openPort(DeskWindow& window) {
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
    // With this option the chip waits in its bootloader from the start, so the download needs no
    // reset first.
    QVERIFY(chip.start({"--bootloader"}));
    auto window = makeWindow({chip.portName()});
    Ui_MainWindow* ui = window->form();
    const QString image = writeImage(5000, imageName);
    ui->hexfileCombox->setEditText(image);
    QVERIFY(openPort(*window));
    ui->uploadButton->click();
    // The result line carries the full path, so the second row must show "Bar:57" in the log as
    // plain text and still end with the bar at 100.
    const QString result = QString("download \"%1\" file success!").arg(image);
    QVERIFY(QTest::qWaitFor([&] { return ui->textEdit->toPlainText().contains(result); }, 30000));
    QCOMPARE(ui->progressBar->value(), 100);
    // The console gets its port back once the download is over, perhaps a moment after the result
    // line.
    QVERIFY(QTest::qWaitFor([&] { return ui->pushButton_open->text() == kCloseCaption; }, 5000));
}

// The console hands its port to a flash from another process, takes it back when that ends and
// shows the new firmware's boot.
void TestWindow::consoleLendsToFlash() {
    ChipSim chip;
    const QString received = m_dir.filePath("lent-received.img");
    QVERIFY(chip.start({"--bootloader", "--boot-after-transfer", "--image-out", received}));
    auto window = makeWindow({chip.portName()});
    Ui_MainWindow* ui = window->form();
    QVERIFY(openPort(*window));
    const QString image = writeImage(20000, "lent.img");
    QProcess flash;
    // A process of its own, because the point is that another program asks for the port this
    // window holds.
    flash.start(CLI_PATH, {"flash", "-p", chip.portName(), "--no-reset", image});
    QVERIFY(flash.waitForStarted());
    // Known only while it runs.
    const qint64 borrowerPid = flash.processId();
    // Waits with the event loop running, where waitForFinished() would block it: the window may
    // need its loop to hand over the port.
    QVERIFY(QTest::qWaitFor([&] { return flash.state() == QProcess::NotRunning; }, 30000));
    QVERIFY2(flash.exitStatus() == QProcess::NormalExit && flash.exitCode() == 0,
             flash.readAllStandardError());
    // Once the chip has announced the image, the received file can be compared with the one that
    // was sent.
    QVERIFY(chip.waitForEvent("image ", std::chrono::seconds(5)));
    QCOMPARE(readFile(received), readFile(image));

    const auto log = [ui] {
        return ui->textEdit->toPlainText();
    };
    const QString borrower = QString("tarnwell-cli (pid %1)").arg(borrowerPid);
    QVERIFY2(QTest::qWaitFor([&] { return log().contains("W800 simulated firmware 1.0.0 booted"); },
                             10000),
             qPrintable(log()));
    // The order matters: the borrower is named first, and the boot text follows once the console
    // has the port again.
    QVERIFY2(log().indexOf(borrower) >= 0 &&
                 log().indexOf(borrower) < log().indexOf("W800 simulated firmware 1.0.0 booted"),
             qPrintable(log()));
    QCOMPARE(ui->pushButton_open->text(), kCloseCaption);
}

void TestWindow::closeDuringDownload() {
    ChipSim chip;
    // Paced, the transfer takes as long as on a real line; without this it could be over before
    // the window is closed.
    QVERIFY(chip.start({"--bootloader", "--pace"}));
    auto window = makeWindow({chip.portName()});
    window->form()->hexfileCombox->setEditText(writeImage(4 * 1024 * 1024));
    QVERIFY(openPort(*window));
    window->form()->uploadButton->click();
    // From here the transfer is known to be under way, so the close hits the middle of it.
    QVERIFY(chip.waitForEvent("block 2", std::chrono::seconds(10)));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(window->close());
    // Inside the measured time on purpose: destroying the window waits for the worker, so a
    // transfer that went on would show up here.
    window.reset();
    // A 4 MiB transfer would take twenty seconds more: the stop cut it short.
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    // The chip must be told that the transfer is off, not just left without data.
    QVERIFY(chip.waitForEvent("cancelled", std::chrono::seconds(5)));
}

// The button cancels a download that waits for the bootloader, then closes the port: the
// caption, the port box and the state follow, and the ticks stop.
void TestWindow::cancelDuringBootloaderWait() {
    PtyPair pty; // nobody answers: the download waits for the ready signal
    auto window = makeWindow({pty.slavePath()});
    Ui_MainWindow* ui = window->form();
    ui->hexfileCombox->setEditText(writeImage(3000));
    QVERIFY(openPort(*window));
    ui->uploadButton->click();
    // The mark appears while the download waits for the chip, so the click below falls inside that
    // wait.
    QVERIFY(QTest::qWaitFor([&] { return ui->textEdit->toPlainText().contains(">>"); }, 5000));
    ui->pushButton_open->click();
    // The caption must change within two seconds, even though the chip never answers.
    QVERIFY(QTest::qWaitFor([&] { return ui->pushButton_open->text() == kOpenCaption; }, 2000));
    QCOMPARE(window->worker()->state(), Worker::State::Closed);
    QVERIFY(ui->portCombox->isEnabled());
    const QString log = ui->textEdit->toPlainText();
    QTest::qWait(500); // two tick periods: none may come
    QCOMPARE(ui->textEdit->toPlainText(), log);
    QCOMPARE(ui->pushButton_open->text(), kOpenCaption);
}

void TestWindow::fullFlashFromTheWindow_data() {
    QTest::addColumn<QString>("imageName");
    QTest::addColumn<bool>("eraseTicked");
    QTest::addColumn<QByteArray>("settings"); // empty: a first run
    QTest::addColumn<QStringList>("seen");
    QTest::addColumn<QStringList>("unseen");

    // The endings differ in case, .fls here and .FLS in the next row, and both must count as a
    // full flash.
    QTest::newRow("full flash, erase ticked")
        << "firmware.fls" << true << QByteArray()
        << QStringList{"restart soft", "gain-write", "erase secboot", "erase flash", "image "}
        << QStringList{};
    QTest::newRow("full flash, erase not ticked")
        << "firmware.FLS" << false << QByteArray()
        << QStringList{"restart soft", "gain-write", "erase secboot", "image "}
        << QStringList{"erase flash"};
    // The tick for erasing is set but has no effect on an .img: "erase" is listed as unseen, and
    // as a beginning it covers both the secboot and the flash erase.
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
    // Each event is looked up with a line feed before it, so a name matches at the start of a line
    // and not inside another one. The first line has no line feed before it and cannot be found
    // this way.
    const QString events = chip.events().join('\n');
    for (const QString& event : seen)
        QVERIFY2(events.contains("\n" + event), qPrintable(event));
    for (const QString& event : unseen)
        QVERIFY2(!events.contains("\n" + event), qPrintable(event));
    // The backup must exist exactly when the gain was written: after both full flashes, but not
    // after the live download.
    QCOMPARE(QFile::exists("gain-backup.txt"), seen.contains("gain-write"));
}

// FallbackBaud=1 with an adapter that cannot go above 921600: the window restarts the chip and
// tries each slower speed until one works, and says so in the log.
void TestWindow::slowerSpeedFromTheWindow() {
    QVERIFY(writeFile("w800.ini", "[upload]\nSerialBaudRate = 115200\nUpgradeBaudRate = 2000000\n"
                                  "ResetBeforeDownload = 1\nFallbackBaud = 1\n"));
    ChipSim chip;
    // The chip cannot follow above 921600, so the configured 2000000 fails, then 1000000, and the
    // third speed works.
    QVERIFY(chip.start({"--max-baud", "921600", "--seed", "7"}));
    WindowDependencies dependencies;
    dependencies.portFolder.clear();
    dependencies.portLister = [port = chip.portName()] {
        return std::optional(QStringList{port});
    };
    // A chip that can take the speed answers at once; three seconds keep the test short.
    dependencies.worker.limits.readyTimeout = std::chrono::seconds(3);
    auto window = std::make_unique<DeskWindow>(std::move(dependencies));
    Ui_MainWindow* ui = window->form();
    const QString image = writeImage(5000, "firmware.img");
    ui->hexfileCombox->setEditText(image);
    QVERIFY(openPort(*window));
    ui->uploadButton->click();
    const QString result = QString("download \"%1\" file success!").arg(image);
    // A longer wait than in the other downloads, because each speed that fails first uses up its
    // ready timeout.
    QVERIFY2(QTest::qWaitFor([&] { return ui->textEdit->toPlainText().contains(result); }, 60000),
             qPrintable(ui->textEdit->toPlainText()));
    const QString log = ui->textEdit->toPlainText();
    QVERIFY2(log.contains("Retry at 1000000 baud ...") && log.contains("Retry at 921600 baud ..."),
             qPrintable(log));
    QVERIFY2(chip.waitForEvent("image ", std::chrono::seconds(5)),
             qPrintable(chip.events().join('\n')));
    // Confirms from the chip's side that the speed really changed; the log alone shows just what
    // the window meant to try.
    QVERIFY(chip.events().contains("baud 921600"));
}

void TestWindow::closeDuringResetSync() {
    ChipSim chip;
    // The chip restarts but does not react to the request to stay in its bootloader, so the
    // download remains in its reset wait until the close.
    QVERIFY(chip.start({"--ignore-esc"}));
    auto window = makeWindow({chip.portName()});
    window->form()->hexfileCombox->setEditText(writeImage(5000, "firmware.fls"));
    QVERIFY(openPort(*window));
    window->form()->uploadButton->click();
    // The restart shows that the reset has begun, so the measured close falls into the wait after
    // it.
    QVERIFY(chip.waitForEvent("restart soft", std::chrono::seconds(10)));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(window->close());
    window.reset();
    // The reset wait would last a minute: the stop cut it short.
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
}

// The production view never fails a board because this window's console holds its port: the
// console closes with a line in the log, the board is flashed, and the console cannot take the
// port back while the station runs.
void TestWindow::stationTakesThePortFromTheConsole() {
    ChipSim chip;
    QVERIFY(chip.start({"--bootloader"}));
    QVERIFY(QDir().mkpath("boards"));
    // The station knows the board by this link while the console holds the chip's own port name,
    // so the window has to recognise both as the same device.
    const QString link = QDir("boards").absoluteFilePath("board1");
    QFile::remove(link);
    QVERIFY(QFile::link(chip.portName(), link));
    // The port pattern is relative to the working directory; the image path is absolute.
    QVERIFY(writeFile("w800.ini", QStringLiteral("[station]\nPorts=boards/board*\nImage=%1\n")
                                      .arg(writeImage(5000))
                                      .toUtf8()));
    auto window = makeWindow({chip.portName()});
    Ui_MainWindow* ui = window->form();
    QVERIFY(openPort(*window));
    StationView* station = window->openStationView();
    station->start();
    QVERIFY(QTest::qWaitFor([&] { return station->isRunning(); }, 5000));
    QVERIFY2(
        ui->textEdit->toPlainText().contains("控制台已关闭：生产视图将烧录 " + chip.portName()),
        qPrintable(ui->textEdit->toPlainText()));
    // Checked without a further wait: by the time the station runs, the console has already let go
    // of the port.
    QCOMPARE(ui->pushButton_open->text(), kOpenCaption);
    // The click is refused at once, with the reason in the log, and the worker stays closed, so
    // nothing disturbs the flash in progress.
    ui->pushButton_open->click();
    QVERIFY(ui->textEdit->toPlainText().contains("生产视图正在烧录"));
    QCOMPARE(window->worker()->state(), Worker::State::Closed);
    StationTile* tile = station->tile(link);
    QVERIFY(tile);
    QVERIFY(QTest::qWaitFor([&] { return tile->isSettled(); }, 30000));
    QCOMPARE(tile->state(), StationTile::State::Passed);
    station->stop();
    // Removed so that the pattern boards/board* finds no dead link later on.
    QVERIFY(QFile::remove(link));
}

void TestWindow::lockedFolder_data() {
    QTest::addColumn<QByteArray>("lock");
    QTest::addColumn<bool>("unlocked");
    QTest::addColumn<bool>("unknown"); // a value the window says it takes as locked
    QTest::newRow("locked") << QByteArray("1") << false << false;
    QTest::newRow("started with --unlock") << QByteArray("1") << true << false;
    QTest::newRow("Locked=true") << QByteArray("true") << false << true;
    QTest::newRow("Locked=yes") << QByteArray("yes") << false << true;
    // Even a "no" holds the lock: a value is either known or taken as locked, and its apparent
    // meaning is not weighed.
    QTest::newRow("Locked=no") << QByteArray("no") << false << true;
    // The start option opens the window whatever the value is, but the unknown value is still
    // reported.
    QTest::newRow("Locked=2, started with --unlock") << QByteArray("2") << true << true;
}

// A kiosk's folder: the window downloads only when started with --unlock, and leaves the file
// as it was either way, the console speed changed in the form included. A lock never falls open
// on a value the window does not know: it holds, and the window says so.
void TestWindow::lockedFolder() {
    QFETCH(QByteArray, lock);
    QFETCH(bool, unlocked);
    QFETCH(bool, unknown);
    const QByteArray settings("[station]\nLocked=" + lock +
                              "\n[upload]\nSerialBaudRate = 115200\n");
    QVERIFY(writeFile("w800.ini", settings));
    ChipSim chip;
    QVERIFY(chip.start({"--bootloader"}));
    WindowDependencies dependencies;
    dependencies.portFolder.clear();
    dependencies.portLister = [port = chip.portName()] {
        return std::optional(QStringList{port});
    };
    dependencies.unlocked = unlocked;
    auto window = std::make_unique<DeskWindow>(std::move(dependencies));
    Ui_MainWindow* ui = window->form();
    ui->hexfileCombox->setEditText(writeImage(5000));
    // The lock concerns downloads; the console may still be opened.
    QVERIFY(openPort(*window));
    // Gives the window a change it would normally store at close, so the comparison at the end
    // shows that a locked folder's file is not written at all.
    ui->baudCombox->setEditText("9600");
    ui->uploadButton->click();
    if (unlocked) {
        QVERIFY(QTest::qWaitFor(
            [&] { return ui->textEdit->toPlainText().contains("file success!"); }, 30000));
    } else {
        // Refused before the port is touched.
        QVERIFY2(ui->textEdit->toPlainText().contains("--unlock"),
                 qPrintable(ui->textEdit->toPlainText()));
        // The refusal leaves the console running on its port.
        QCOMPARE(window->worker()->state(), Worker::State::Open);
    }
    const QString said = QString::fromUtf8("Locked=" + lock + " 无法识别，按已锁定处理");
    QCOMPARE(ui->textEdit->toPlainText().contains(said), unknown);
    QVERIFY(window->close());
    window.reset();
    // Byte for byte the same, including the unknown lock value: neither repaired nor completed
    // with first-run values.
    QCOMPARE(readFile("w800.ini"), settings);
}

void TestWindow::longPasteSaid_data() {
    QTest::addColumn<int>("pasted");
    QTest::addColumn<bool>("said");
    QTest::newRow("a command") << 12 << false;
    QTest::newRow("40,000 characters") << 40000 << true;
    QTest::newRow("10 MiB") << 10 * 1024 * 1024 << true;
}

// The send line holds 32,767 characters: a longer paste is cut, and the window says so.
void TestWindow::longPasteSaid() {
    QFETCH(int, pasted);
    QFETCH(bool, said);
    auto window = makeWindow({});
    Ui_MainWindow* ui = window->form();
    // Goes through the real clipboard, because paste() takes its text from there.
    QGuiApplication::clipboard()->setText(QString(pasted, u'A'));
    ui->sendEdit->paste();
    // Expected sizes by row: 12 stays 12, while 40,000 and 10,485,760 are both cut to the field's
    // limit of 32,767.
    QCOMPARE(ui->sendEdit->text().size(), std::min(pasted, ui->sendEdit->maxLength()));
    QCOMPARE(ui->textEdit->toPlainText().contains(
                 QStringLiteral("发送行最多容纳 %1 个字符").arg(ui->sendEdit->maxLength())),
             said);
}

// Creates a full QApplication, which the widgets here need.
QTEST_MAIN(TestWindow)
#include "tst_window.moc"
