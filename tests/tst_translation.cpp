// The window's language: which catalogue the settings and the desktop choose, the English texts
// the catalogue gives the form, and a window in English driving the worker over a pty and the
// simulated chip exactly as the Chinese one does.
#include "ChipSim.h"
#include "FakePortWindow.h"
#include "PtyPair.h"
#include "TestFiles.h"
#include "board/RecordNote.h"
#include "station/NoteWords.h"
#include "ui_MainWindow.h"
#include "window/DeskWindow.h"
#include "window/Translation.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>

using Choice = Translation::Choice;
Q_DECLARE_METATYPE(Translation::Choice)

namespace {
const QString kOpen = QStringLiteral("Open port");
const QString kClose = QStringLiteral("Close port");

QString shortTip(const QString& text) {
    return QStringLiteral("<html><head/><body><p>%1</p></body></html>").arg(text);
}

bool waitForCaption(DeskWindow& window, const QString& caption) {
    return QTest::qWaitFor([&] { return window.form()->pushButton_open->text() == caption; }, 5000);
}
} // namespace

namespace {
// The width a widget needs to show its caption whole: a label's or a check box's size hint; a
// push button's text with the style's margins (its hint adds a minimum width of its own).
int widthOfCaption(const QWidget* widget) {
    if (auto button = qobject_cast<const QPushButton*>(widget))
        return button->fontMetrics().horizontalAdvance(button->text()) +
               2 * button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
    if (qobject_cast<const QLabel*>(widget) || qobject_cast<const QCheckBox*>(widget))
        return widget->sizeHint().width();
    return 0;
}
} // namespace

class TestTranslation : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void choice_data();
    void choice();
    void setting_data();
    void setting();
    void englishTexts_data();
    void englishTexts();
    void sourceTextsKept_data();
    void sourceTextsKept();
    void hintInEnglish();
    void openCloseReopenInEnglish();
    void downloadInEnglish();
    void openPortVanishesInEnglish();
    void spoolRowsInEnglish();
    void qtCatalogue_data();
    void qtCatalogue();
    void minimumSize_data();
    void minimumSize();

private:
    QTemporaryDir m_dir;
};

void TestTranslation::initTestCase() {
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir::setCurrent(m_dir.path()));
}

// Every case starts as a first run: no saved port, no language setting.
void TestTranslation::init() {
    QFile::remove("w800.ini");
}

void TestTranslation::choice_data() {
    QTest::addColumn<Choice>("setting");
    QTest::addColumn<QStringList>("uiLanguages");
    QTest::addColumn<bool>("english");

    QTest::newRow("auto, English desktop") << Choice::Auto << QStringList{"en-US"} << true;
    QTest::newRow("auto, British then Chinese")
        << Choice::Auto << QStringList{"en-GB", "zh-CN"} << true;
    QTest::newRow("auto, bare en") << Choice::Auto << QStringList{"en"} << true;
    QTest::newRow("auto, Chinese desktop")
        << Choice::Auto << QStringList{"zh-CN", "en-US"} << false;
    QTest::newRow("auto, German first") << Choice::Auto << QStringList{"de-DE", "en-US"} << false;
    QTest::newRow("auto, C locale") << Choice::Auto << QStringList{"C"} << false;
    QTest::newRow("auto, none") << Choice::Auto << QStringList{} << false;
    QTest::newRow("zh over English desktop") << Choice::Chinese << QStringList{"en-US"} << false;
    QTest::newRow("en over C locale") << Choice::English << QStringList{"C"} << true;
    QTest::newRow("en over Chinese desktop") << Choice::English << QStringList{"zh-CN"} << true;
}

void TestTranslation::choice() {
    QFETCH(Choice, setting);
    QFETCH(QStringList, uiLanguages);
    QFETCH(bool, english);
    QCOMPARE(Translation::choosesEnglish(setting, uiLanguages), english);
    const Translation translation(setting, uiLanguages);
    QCOMPARE(translation.isEnglish(), english);
}

void TestTranslation::setting_data() {
    QTest::addColumn<QByteArray>("ini"); // empty: no file at all
    QTest::addColumn<Choice>("expected");
    QTest::addColumn<QString>("warning");

    const QByteArray upload = "[upload]\nport = /dev/ttyUSB0\n";
    QTest::newRow("no file") << QByteArray() << Choice::Auto << QString();
    QTest::newRow("no ui section") << upload << Choice::Auto << QString();
    QTest::newRow("en") << upload + "[ui]\nLanguage = en\n" << Choice::English << QString();
    QTest::newRow("zh") << QByteArray("[ui]\nLanguage=zh\n") << Choice::Chinese << QString();
    QTest::newRow("auto") << QByteArray("[ui]\nLanguage = auto\n") << Choice::Auto << QString();
    QTest::newRow("capitals") << QByteArray("[ui]\nLanguage = EN\n") << Choice::English
                              << QString();
    QTest::newRow("empty value") << QByteArray("[ui]\nLanguage =\n") << Choice::Auto << QString();
    QTest::newRow("key in another section")
        << QByteArray("[upload]\nLanguage = en\n") << Choice::Auto << QString();
    QTest::newRow("unknown value")
        << QByteArray("[ui]\nLanguage = fr\n") << Choice::Auto
        << "w800.ini: [ui] Language = fr is not auto, zh or en; the desktop's language is used";
}

void TestTranslation::setting() {
    QFETCH(QByteArray, ini);
    QFETCH(Choice, expected);
    QFETCH(QString, warning);
    if (!ini.isEmpty())
        QVERIFY(writeFile("w800.ini", ini));
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    QCOMPARE(Translation::readChoice("w800.ini"), expected);
}

void TestTranslation::englishTexts_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("toolTip");

    QTest::newRow("label_3") << "Port:"
                             << "";
    QTest::newRow("pushButton_open") << kOpen << "";
    QTest::newRow("pushButton_clear") << "Clear log" << shortTip("Clear the log");
    QTest::newRow("pushButton_save") << "Save log" << shortTip("Save the log to a text file");
    QTest::newRow("label_4") << "Model:"
                             << "";
    QTest::newRow("label_5") << "Firmware:"
                             << "";
    QTest::newRow("checkBox_erase")
        << "Erase flash"
        << shortTip("Erases the user area of the flash, such as the SSID and the key. "
                    "Recommended, so that the new firmware does not run into unknown settings.");
    QTest::newRow("progressBar") << "" << shortTip("Download progress");
    QTest::newRow("openHexButton") << "..." << shortTip("Choose the firmware image");
    QTest::newRow("uploadButton") << "Download" << shortTip("Download the firmware into the chip");
}

void TestTranslation::englishTexts() {
    QFETCH(QString, caption);
    QFETCH(QString, toolTip);
    const Translation translation(Choice::Auto, {"en-US"});
    auto window = makeWindow({});
    auto widget = window->findChild<QWidget*>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(widget);
    if (auto label = qobject_cast<QLabel*>(widget))
        QCOMPARE(label->text(), caption);
    if (auto button = qobject_cast<QAbstractButton*>(widget))
        QCOMPARE(button->text(), caption);
    QCOMPARE(widget->toolTip(), toolTip);
}

void TestTranslation::sourceTextsKept_data() {
    QTest::addColumn<Choice>("setting");
    QTest::addColumn<QStringList>("uiLanguages");

    QTest::newRow("C locale") << Choice::Auto << QStringList{"C"};
    QTest::newRow("Chinese desktop") << Choice::Auto << QStringList{"zh-CN"};
    QTest::newRow("zh over English desktop") << Choice::Chinese << QStringList{"en-US"};
}

void TestTranslation::sourceTextsKept() {
    QFETCH(Choice, setting);
    QFETCH(QStringList, uiLanguages);
    const Translation translation(setting, uiLanguages);
    auto window = makeWindow({});
    Ui_MainWindow* ui = window->form();
    QCOMPARE(ui->label_3->text(), QStringLiteral("端口号："));
    QCOMPARE(ui->pushButton_open->text(), QStringLiteral("打开串口"));
    QCOMPARE(ui->uploadButton->text(), QStringLiteral("下载"));
    QCOMPARE(ui->progressBar->toolTip(), shortTip(QStringLiteral("程序下载进度条")));
}

void TestTranslation::hintInEnglish() {
    const Translation translation(Choice::English, {});
    auto window = makeWindow({});
    window->form()->uploadButton->click();
    QCOMPARE(window->form()->textEdit->toPlainText(), QString("Open the port first!\n"));
}

// The English caption is no state the worker reads: the port opens, closes and opens again.
void TestTranslation::openCloseReopenInEnglish() {
    const Translation translation(Choice::English, {});
    PtyPair pty;
    auto window = makeWindow({pty.slavePath()});
    Ui_MainWindow* ui = window->form();
    for (const QByteArray line : {"first\r\n", "second\r\n"}) {
        ui->pushButton_open->click();
        QVERIFY(!ui->portCombox->isEnabled());
        QVERIFY(waitForCaption(*window, kClose));
        pty.write(line);
        QVERIFY(QTest::qWaitFor(
            [&] { return ui->textEdit->toPlainText().endsWith(QString(line).remove('\r')); },
            5000));
        ui->pushButton_open->click();
        QVERIFY(waitForCaption(*window, kOpen));
        QVERIFY(ui->portCombox->isEnabled());
    }
    QCOMPARE(ui->textEdit->toPlainText(), QString("first\nsecond\n"));
}

void TestTranslation::downloadInEnglish() {
    const Translation translation(Choice::English, {});
    ChipSim chip;
    QVERIFY2(chip.start({"--bootloader"}), qPrintable(chip.errorString()));
    auto window = makeWindow({chip.portName()});
    Ui_MainWindow* ui = window->form();
    const QString image = m_dir.filePath("firmware.img");
    QVERIFY(writeFile(image, QByteArray(5000, 'e') + "END"));
    ui->hexfileCombox->setEditText(image);
    ui->pushButton_open->click();
    QVERIFY(waitForCaption(*window, kClose));
    ui->uploadButton->click();
    QVERIFY(QTest::qWaitFor([&] { return ui->textEdit->toPlainText().contains("file success!"); },
                            30000));
    QCOMPARE(ui->progressBar->value(), 100);
    QVERIFY(chip.waitForEvent("image 5003 bytes", std::chrono::seconds(5)));
    QVERIFY(waitForCaption(*window, kClose));
}

void TestTranslation::openPortVanishesInEnglish() {
    const Translation translation(Choice::English, {});
    PtyPair pty;
    auto present = std::make_shared<QStringList>(QStringList{pty.slavePath()});
    const auto window = makePluggableWindow(present);
    window->form()->pushButton_open->click();
    QVERIFY(waitForCaption(*window, kClose));
    present->clear();
    QVERIFY(waitForCaption(*window, kOpen));
    QVERIFY(window->form()->portCombox->isEnabled());
    QCOMPARE(window->form()->portCombox->count(), 0);
}

// The rows the ledger refused, in the English window, as the command line names them.
void TestTranslation::spoolRowsInEnglish() {
    const Translation translation(Choice::English, {});
    const QDateTime started = QDateTime::fromString("2026-03-01T09:00:00.000Z", Qt::ISODateWithMs);
    RecordNote note{RecordNote::Kind::SpoolNotSent, {}, "/var/spool.sqlite", 0, {}};
    note.refusedRows = {{"286DCD010203", "/dev/ttyUSB0", started, "station refused"},
                        {std::nullopt, "/dev/ttyUSB1", started.addSecs(60), "CHECK"}};
    const QString rows = "the record of 286DCD010203 on /dev/ttyUSB0 at 2026-03-01T09:00:00.000Z "
                         "stays in the spool: station refused; the record of a board on "
                         "/dev/ttyUSB1 at 2026-03-01T09:01:00.000Z stays in the spool: CHECK";
    QCOMPARE(noteWords(note), "The records kept in /var/spool.sqlite were not sent: " + rows);
    QCOMPARE(note.english(), "records kept in /var/spool.sqlite not sent: " + rows);
}

void TestTranslation::qtCatalogue_data() {
    QTest::addColumn<Choice>("setting");
    QTest::addColumn<QStringList>("uiLanguages");
    QTest::addColumn<QString>("cancel");
    QTest::addColumn<QString>("copy");

    QTest::newRow("Chinese desktop") << Choice::Auto << QStringList{"zh-CN"} << "取消"
                                     << "复制(&C)";
    QTest::newRow("C locale") << Choice::Auto << QStringList{"C"} << "取消"
                              << "复制(&C)";
    QTest::newRow("English") << Choice::English << QStringList{"zh-CN"} << "Cancel"
                             << "&Copy";
}

// Qt's own texts (dialog buttons, the log's context menu) speak the window's language.
void TestTranslation::qtCatalogue() {
    QFETCH(Choice, setting);
    QFETCH(QStringList, uiLanguages);
    const Translation translation(setting, uiLanguages);
    QTEST(QCoreApplication::translate("QPlatformTheme", "Cancel"), "cancel");
    QTEST(QCoreApplication::translate("QWidgetTextControl", "&Copy"), "copy");
}

void TestTranslation::minimumSize_data() {
    QTest::addColumn<Choice>("setting");
    QTest::newRow("Chinese") << Choice::Chinese;
    QTest::newRow("English") << Choice::English;
}

// At its smallest, the window (find bar open) fits a 1280x720 screen at scale 2, that is 640x360
// logical pixels less the frame's sides, a title bar and a panel, and shows every caption whole.
void TestTranslation::minimumSize() {
    QFETCH(Choice, setting);
    const Translation translation(setting, {});
    auto window = makeWindow({});
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->form()->findBar->show();
    window->resize(1, 1);
    QVERIFY(QTest::qWaitFor([&] { return window->size() == window->minimumSize(); }));
    QVERIFY2(window->width() <= 630 && window->height() <= 300,
             qPrintable(QString("%1x%2").arg(window->width()).arg(window->height())));
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        const int needed = widthOfCaption(widget);
        QVERIFY2(
            !widget->isVisible() || widget->width() >= needed,
            qPrintable(
                QString("%1: %2 < %3").arg(widget->objectName()).arg(widget->width()).arg(needed)));
    }
}

QTEST_MAIN(TestTranslation)
#include "tst_translation.moc"
