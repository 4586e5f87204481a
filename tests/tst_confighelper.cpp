#include "ConfigHelper.h"
#include "GainTable.h"
#include "TestFiles.h"
#include "ui_MainWindow.h"

#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The window's form, with the port box filled as the port monitor's first scan leaves it.
struct Form {
    explicit Form(const QStringList& ports) {
        ui.setupUi(&window);
        ui.portCombox->addItems(ports);
    }
    QMainWindow window;
    Ui_MainWindow ui;
};

QStringList items(const QComboBox* box) {
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts.append(box->itemText(i));
    return texts;
}

const QStringList present{"COM1", "COM2"};

} // namespace

class TestConfigHelper : public QObject {
    Q_OBJECT

private slots:
    void init();
    void firstRunFile();
    void restore_data();
    void restore();
    void storing_data();
    void storing();
    void fileIsReadOnlyOnce();
    void unwritableFolder();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

void TestConfigHelper::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(config);
}

void TestConfigHelper::firstRunFile() {
    Form form(present);
    ConfigHelper helper(&form.ui, m_path);
    helper.updateConfig("", "", "115200", "2000000", defaultGainText());

    QCOMPARE(readFile(m_path), "[upload]\nhex = \nport = \nSerialBaudRate = 115200\n"
                               "UpgradeBaudRate = 2000000\nGain = " +
                                   defaultGainText().toUtf8() + "\n\n");
    QCOMPARE(helper.getVal(ConfigHelper::SEC_UPLOAD, ConfigHelper::KEY_Gain), defaultGainText());
}

void TestConfigHelper::restore_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("hexText");
    QTest::addColumn<QStringList>("ports");
    QTest::addColumn<QString>("currentPort");

    QTest::newRow("first-run file")
        << QByteArray("[upload]\nhex = \nport = \n") << "" << present << "COM1";
    QTest::newRow("empty file") << QByteArray() << "" << present << "COM1";
    QTest::newRow("saved port present")
        << QByteArray("[upload]\nport = COM2\n") << "" << present << "COM2";
    QTest::newRow("saved port absent") << QByteArray("[upload]\nport = COM9\n") << ""
                                       << QStringList{"COM1", "COM2", "COM9"} << "COM9";
    QTest::newRow("port matched with its capitals")
        << QByteArray("[upload]\nport = com2\n") << "" << QStringList{"COM1", "COM2", "com2"}
        << "com2";
    QTest::newRow("saved path") << QByteArray("[upload]\nhex = /fw/w800.img\n") << "/fw/w800.img"
                                << present << "COM1";
    QTest::newRow("blanks around values")
        << QByteArray("[upload]\nhex =   /fw/a b.img  \nport =\t COM2  \n") << "/fw/a b.img"
        << present << "COM2";
    QTest::newRow("keys in other capitals")
        << QByteArray("[upload]\nHex = /fw/w800.img\nPORT = COM2\n") << "" << present << "COM1";
    QTest::newRow("section in other capitals")
        << QByteArray("[Upload]\nhex = /fw/w800.img\nport = COM2\n") << "" << present << "COM1";
}

void TestConfigHelper::restore() {
    QFETCH(QByteArray, file);
    QFETCH(QString, hexText);
    QFETCH(QStringList, ports);
    QFETCH(QString, currentPort);
    QVERIFY(writeFile(m_path, file));

    Form form(present);
    ConfigHelper helper(&form.ui, m_path);
    helper.updateUiByConfig();

    QCOMPARE(form.ui.hexfileCombox->currentText(), hexText);
    QCOMPARE(form.ui.hexfileCombox->count(), hexText.isEmpty() ? 0 : 1);
    QCOMPARE(items(form.ui.portCombox), ports);
    QCOMPARE(form.ui.portCombox->currentText(), currentPort);
}

// What the window does at close: only the path and the port are passed.
void TestConfigHelper::storing_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QString>("com");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("reserve keeps stored values")
        << QByteArray("[upload]\nhex = \nport = \nSerialBaudRate = 9600\n"
                      "UpgradeBaudRate = 921600\nGain = 0x01\n")
        << "/fw/w800.img"
        << "COM3"
        << QByteArray("[upload]\nhex = /fw/w800.img\nport = COM3\nSerialBaudRate = 9600\n"
                      "UpgradeBaudRate = 921600\nGain = 0x01\n\n");
    QTest::newRow("empty texts are stored")
        << QByteArray("[upload]\nhex = /fw/w800.img\nport = COM3\n") << ""
        << "" << QByteArray("[upload]\nhex = \nport = \n\n");
    QTest::newRow("missing keys are not completed")
        << QByteArray("[upload]\nserialbaudrate = 9600\n") << "/fw"
        << "COM3" << QByteArray("[upload]\nserialbaudrate = 9600\nhex = /fw\nport = COM3\n\n");
    QTest::newRow("section in other capitals stays apart")
        << QByteArray("[Upload]\nhex = /old\n") << "/fw"
        << "COM3" << QByteArray("[Upload]\nhex = /old\n\n[upload]\nhex = /fw\nport = COM3\n\n");
    QTest::newRow("unknown sections and keys kept")
        << QByteArray("[other]\nx = 1\n[upload]\nextra = e\nhex = /old\n") << "/fw"
        << "COM3"
        << QByteArray("[other]\nx = 1\n\n[upload]\nextra = e\nhex = /fw\nport = COM3\n\n");
    QTest::newRow("empty file") << QByteArray() << "/fw"
                                << "COM3" << QByteArray("[upload]\nhex = /fw\nport = COM3\n\n");
}

void TestConfigHelper::storing() {
    QFETCH(QByteArray, file);
    QFETCH(QString, hex);
    QFETCH(QString, com);
    QFETCH(QByteArray, expected);
    QVERIFY(writeFile(m_path, file));

    Form form(present);
    ConfigHelper helper(&form.ui, m_path);
    helper.updateConfig(hex, com);

    QCOMPARE(readFile(m_path), expected);
}

// An edit made while the program runs is overwritten by the store in memory.
void TestConfigHelper::fileIsReadOnlyOnce() {
    QVERIFY(writeFile(m_path, "[upload]\nSerialBaudRate = 115200\n"));
    Form form(present);
    ConfigHelper helper(&form.ui, m_path);
    QVERIFY(writeFile(m_path, "[upload]\nSerialBaudRate = 9600\n"));

    QCOMPARE(helper.getVal(ConfigHelper::SEC_UPLOAD, ConfigHelper::KEY_SerialBaudRate), "115200");
    helper.setVal(ConfigHelper::SEC_UPLOAD, ConfigHelper::KEY_Gain, "0x01");
    QCOMPARE(readFile(m_path), "[upload]\nSerialBaudRate = 9600\n");
    helper.updateConfig("", "");
    QCOMPARE(readFile(m_path),
             "[upload]\nSerialBaudRate = 115200\nGain = 0x01\nhex = \nport = \n\n");
}

// Every start is then a first run; nothing fails loudly and the store still serves.
void TestConfigHelper::unwritableFolder() {
    const QString notAFolder = m_dir->filePath("plain-file");
    QVERIFY(writeFile(notAFolder, "x"));
    const QString path = notAFolder + "/" + config;
    Form form(present);

    for (int start = 0; start < 2; ++start) {
        ConfigHelper helper(&form.ui, path);
        QVERIFY(!helper.readCfg());
        helper.updateConfig("", "", "115200", "2000000", defaultGainText());
        QVERIFY(!helper.writeCfg());
        QVERIFY(!QFile::exists(path));
        QCOMPARE(helper.getVal(ConfigHelper::SEC_UPLOAD, ConfigHelper::KEY_UpgradeBaudRate),
                 "2000000");
    }
    QCOMPARE(readFile(notAFolder), "x");
}

QTEST_MAIN(TestConfigHelper)
#include "tst_confighelper.moc"
