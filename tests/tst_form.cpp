// The main window form as a user meets it: its widgets with their captions and tool tips, their
// arrangement, the log view's keyboard behaviour and the icon.

#include "ui_MainWindow.h"

#include <QLayout>
#include <QMainWindow>
#include <QPixmap>
#include <QTest>
#include <QTextDocument>

namespace {

// What is expected of one widget. The table built from these serves twice: widgets() takes one row
// for each entry, and creationOrder() takes the names in sequence, so moving an entry changes what
// is tested.
struct WidgetFacts {
    // Both the row's tag and the object name that findChild() looks for, so it must be unique and
    // plain ASCII.
    const char* name;
    // The exact class name from the meta-object; a base class does not match.
    const char* kind;
    const char* caption;
    const char* toolTip; // as the user reads it, whatever markup the form gives it
};

// The widgets of the central widget, in creation order.
const WidgetFacts widgetFacts[] = {
    {"textEdit", "QTextEdit", "", ""},
    {"findBar", "QWidget", "", ""},
    {"sendEdit", "QLineEdit", "", "发送到芯片的一行（回车发送，上/下键翻看历史）"},
    {"lineEndBox", "QComboBox", "CR", "每行发送后附加的行尾"},
    {"timestampsBox", "QCheckBox", "时间戳", "每行前显示接收时间 [时:分:秒.毫秒]"},
    {"hexBox", "QCheckBox", "十六进制", "以十六进制显示接收的字节：偏移、16 个字节、ASCII"},
    {"label_baud", "QLabel", "波特率：", ""},
    {"baudCombox", "QComboBox", "", "串口终端的波特率（下次打开串口时生效）"},
    {"label_3", "QLabel", "端口号：", ""},
    {"portCombox", "QComboBox", "", ""},
    {"pushButton_open", "QPushButton", "打开串口", ""},
    {"pushButton_clear", "QPushButton", "清空接收", "清空文本框中的内容"},
    {"pushButton_save", "QPushButton", "保存接收", "保存文本框中的内容"},
    {"label_4", "QLabel", "型号：", ""},
    {"label_5", "QLabel", "固件：", ""},
    {"checkBox_erase", "QCheckBox", "擦除Flash",
     "勾选后将会擦除用户区Flash内容，例如SSID，KEY等。为避免程序运行未知风险，建议勾选。"},
    {"productboBox", "QComboBox", "W800", ""},
    {"progressBar", "QProgressBar", "", "程序下载进度条"},
    {"hexfileCombox", "QComboBox", "", ""},
    {"openHexButton", "QPushButton", "...", "选择更新固件所在路径"},
    {"uploadButton", "QPushButton", "下载", "固件下载"},
};

// A tool tip as it reads on the screen.
QString readTip(const QString& toolTip) {
    // Plain text is returned as it stands, since reading it as HTML would collapse its spaces and
    // line breaks.
    if (!Qt::mightBeRichText(toolTip))
        return toolTip;
    // Laying the markup out in a document and taking its plain text drops the tags and resolves
    // the entities, so the table need not repeat the form's markup.
    QTextDocument document;
    document.setHtml(toolTip);
    return document.toPlainText();
}

// The text a widget shows as its own; empty for widgets that have none.
QString shownText(const QWidget* widget) {
    if (auto label = qobject_cast<const QLabel*>(widget))
        return label->text();
    // Covers check boxes and push buttons alike, as both derive from QAbstractButton.
    if (auto button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (auto combo = qobject_cast<const QComboBox*>(widget))
        return combo->currentText();
    if (auto edit = qobject_cast<const QTextEdit*>(widget))
        return edit->toPlainText();
    // Kinds without a branch above, such as QLineEdit and QProgressBar, end here.
    return {};
}

// "name" for box layout items, "name@row,column,rowSpan,columnSpan" for grid items.
QStringList describeItems(QLayout* layout) {
    QStringList items;
    // Null for a box layout, which turns off the position suffix below.
    auto grid = qobject_cast<QGridLayout*>(layout);
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        // A layout item holds a widget, a nested layout or a spacer; a spacer has no object name,
        // so it gets a fixed one and would still show up in the list.
        QString name = item->widget()   ? item->widget()->objectName()
                       : item->layout() ? item->layout()->objectName()
                                        : QStringLiteral("<spacer>");
        if (grid) {
            int row, column, rowSpan, columnSpan;
            // For example "horizontalLayout@2,1,1,3" starts at row 2, column 1, and is one row
            // high and three columns wide.
            grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
            name +=
                QStringLiteral("@%1,%2,%3,%4").arg(row).arg(column).arg(rowSpan).arg(columnSpan);
        }
        items << name;
    }
    return items;
}

} // namespace

// Checks a window built from the form alone, without the program's own window class. Qt Test calls
// init() and cleanup() around each test function and each data row, so no test sees what another
// one typed or changed.
class FormTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void window();
    void widgets_data();
    void widgets();
    void creationOrder();
    void layouts_data();
    void layouts();
    void comboBoxes();
    void logViewIsReadOnlyAndTabLeaves();
    void iconFromResource();

private:
    std::unique_ptr<QMainWindow> mainWindow;
    // Holds plain pointers to widgets the window owns. They dangle once cleanup() has deleted the
    // window and become valid again with the next init().
    Ui_MainWindow ui{};
};

void FormTest::init() {
    mainWindow = std::make_unique<QMainWindow>();
    ui.setupUi(mainWindow.get());
}

void FormTest::cleanup() {
    mainWindow.reset();
}

void FormTest::window() {
    QCOMPARE(mainWindow->objectName(), QStringLiteral("MainWindow"));
    // The window adds the version to the product name.
    QCOMPARE(mainWindow->windowTitle(), QStringLiteral("W800 Tarnwell"));
    QCOMPARE(mainWindow->centralWidget(), ui.centralwidget);
    // The outer layout has to sit on the central widget itself, or its contents would not follow
    // the size of the window.
    QCOMPARE(ui.centralwidget->layout(), ui.gridLayout_2);
}

void FormTest::widgets_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("toolTip");
    for (const WidgetFacts& w : widgetFacts)
        QTest::newRow(w.name) << w.kind << w.caption << w.toolTip;
}

void FormTest::widgets() {
    QFETCH(QString, kind);
    QFETCH(QString, caption);
    QFETCH(QString, toolTip);

    // The search goes through the whole tree, so the parent is checked next: the widget must sit
    // directly in the central widget and not, say, inside the find bar.
    auto widget = mainWindow->findChild<QWidget*>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(widget);
    QCOMPARE(widget->parentWidget(), ui.centralwidget);
    // Compares the class itself; a cast would also let a subclass through.
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), kind);
    QCOMPARE(shownText(widget), caption);
    QCOMPARE(readTip(widget->toolTip()), toolTip);
}

void FormTest::creationOrder() {
    QStringList expected;
    // The default Tab order follows the order in which widgets are created, so this order is
    // something the user notices. Comparing the complete list also catches a widget added to the
    // form but not to the table.
    for (const WidgetFacts& w : widgetFacts)
        expected << QString::fromLatin1(w.name);
    QStringList created;
    // The children of the central widget include its layout object, which is not a widget and is
    // passed over.
    for (const QObject* child : ui.centralwidget->children())
        if (child->isWidgetType())
            created << child->objectName();
    QCOMPARE(created, expected);
}

void FormTest::layouts_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("items");

    // The rows go from the outer layout inwards: an item that is itself a layout has a row of its
    // own further down.
    QTest::newRow("gridLayout_2") << "QGridLayout" << QStringList{"verticalLayout_4@0,0,1,1"};
    QTest::newRow("verticalLayout_4")
        << "QVBoxLayout" << QStringList{"textEdit", "findBar", "consoleRow", "horizontalLayout_4"};
    // The layout inside findBar. The row above names only the bar as a widget, so the bar's
    // contents are checked here.
    QTest::newRow("findLayout") << "QHBoxLayout"
                                << QStringList{"findLabel", "findEdit", "findPreviousButton",
                                               "findNextButton", "findStatus"};
    QTest::newRow("consoleRow") << "QHBoxLayout"
                                << QStringList{"sendEdit", "lineEndBox", "timestampsBox",
                                               "hexBox",   "label_baud", "baudCombox"};
    QTest::newRow("horizontalLayout_4")
        << "QHBoxLayout" << QStringList{"gridLayout", "gridLayout_3", "uploadButton"};
    QTest::newRow("gridLayout") << "QGridLayout"
                                << QStringList{"verticalLayout_2@0,0,1,1",
                                               "verticalLayout@0,1,1,1"};
    QTest::newRow("verticalLayout_2")
        << "QVBoxLayout" << QStringList{"horizontalLayout_3", "pushButton_open"};
    QTest::newRow("horizontalLayout_3") << "QHBoxLayout" << QStringList{"label_3", "portCombox"};
    QTest::newRow("verticalLayout")
        << "QVBoxLayout" << QStringList{"pushButton_clear", "pushButton_save"};
    // Items come in the order they were added, not by position, which is why label_5 in row 2
    // stands before checkBox_erase in row 0.
    QTest::newRow("gridLayout_3") << "QGridLayout"
                                  << QStringList{
                                         "label_4@0,0,1,1",        "label_5@2,0,1,1",
                                         "checkBox_erase@0,2,1,1", "productboBox@0,1,1,1",
                                         "progressBar@0,3,1,1",    "horizontalLayout@2,1,1,3"};
    QTest::newRow("horizontalLayout")
        << "QHBoxLayout" << QStringList{"hexfileCombox", "openHexButton"};
}

void FormTest::layouts() {
    QFETCH(QString, kind);
    QFETCH(QStringList, items);

    // Nested layouts are children of the layout around them, so the recursive search reaches them
    // by name too.
    auto layout = mainWindow->findChild<QLayout*>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(layout);
    QCOMPARE(QString::fromLatin1(layout->metaObject()->className()), kind);
    QCOMPARE(describeItems(layout), items);
}

void FormTest::comboBoxes() {
    QCOMPARE(ui.productboBox->count(), 1);
    QCOMPARE(ui.productboBox->itemText(0), QStringLiteral("W800"));
    QCOMPARE(ui.productboBox->currentIndex(), 0);
    QVERIFY(!ui.productboBox->isEditable());
    // The user can type a port, a speed or a file path that is not listed, while the product can
    // only be picked. The form itself lists no ports and no files.
    QVERIFY(ui.portCombox->isEditable());
    QStringList lineEnds;
    for (int i = 0; i < ui.lineEndBox->count(); ++i)
        lineEnds << ui.lineEndBox->itemText(i);
    QCOMPARE(lineEnds, QStringList({"CR", "LF", "CR LF", "无行尾"}));
    QVERIFY(ui.baudCombox->isEditable());
    QCOMPARE(ui.portCombox->count(), 0);
    QVERIFY(ui.hexfileCombox->isEditable());
    QCOMPARE(ui.hexfileCombox->count(), 0);
}

// Keys typed into the log change nothing, and Tab goes on to the next widget.
void FormTest::logViewIsReadOnlyAndTabLeaves() {
    mainWindow->show();
    // Without an active window there is no focus widget, and the focus checks below could not
    // hold.
    QVERIFY(QTest::qWaitForWindowActive(mainWindow.get()));
    ui.textEdit->setPlainText(QStringLiteral("tick 26"));
    ui.textEdit->setFocus();
    QCOMPARE(QApplication::focusWidget(), ui.textEdit);

    QTest::keyClicks(ui.textEdit, QStringLiteral("AT+VER"));
    QTest::keyClick(ui.textEdit, Qt::Key_Return);
    // Sent to whatever has the focus, as a real key press would be. If the log took the Tab as
    // text, both checks below would fail: the text would have changed and the focus would have
    // stayed.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);

    QCOMPARE(ui.textEdit->toPlainText(), QStringLiteral("tick 26"));
    // Tab skips hidden widgets, so this also needs the find bar to be visible as the form sets it
    // up.
    QCOMPARE(QApplication::focusWidget(), ui.findEdit);
}

// The window shows the program's icon, from the program's own resources.
void FormTest::iconFromResource() {
    // Loading the picture shows that the resource is built in and can be decoded, which an icon
    // set on the window would not prove by itself.
    QVERIFY(!QPixmap(QStringLiteral(":/icons/logo.ico")).isNull());
    QVERIFY(!mainWindow->windowIcon().isNull());
}

QTEST_MAIN(FormTest)
#include "tst_form.moc"
