/*
 * Checks how a settings file is read, changed in memory and written back, how its upload values
 * reach the window's widgets, and how a download request and the file's own location are derived.
 * The table-driven tests come in pairs: a slot ending in _data adds rows under named columns, and
 * its partner fetches them by the same names. Tests of stored content compare the file byte for
 * byte, so key order, blanks and empty lines count. An edit takes three steps in order: upload()
 * into a local object, setUpload() back into the store, then write() to disk.
 */
#include "TestFiles.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsLocation.h"
#include "ui_MainWindow.h"
#include "values/Failure.h"
#include "values/GainTable.h"
#include "values/UpgradeSpeed.h"
#include "window/UploadForm.h"

#include <QDir>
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
        // Filling an empty combo box makes its first entry current, so COM1 is what shows until a
        // saved port replaces it. Rows without a usable port rely on this.
        ui.portCombox->addItems(ports);
    }
    // Owns the widgets that setupUi() creates as its children; ui merely points at them, so the
    // two must live and die together.
    QMainWindow window;
    Ui_MainWindow ui;
};

// Reads the list entries and leaves out the edit text, so a test can tell a port that was added to
// the list from one that is just displayed.
QStringList items(const QComboBox* box) {
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts.append(box->itemText(i));
    return texts;
}

const QStringList present{"COM1", "COM2"};

} // namespace

class TestSettingsFile : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this by name before each test function, and again for each data row, so no row
    // sees a file left by another.
    void init();
    void firstRunFile();
    void restore_data();
    void restore();
    void storing_data();
    void storing();
    void repair_data();
    void repair();
    void fileIsReadOnlyOnce();
    void unwritableFolder();
    void lockedFileIsNotWritten();
    void downloadRequest_data();
    void downloadRequest();
    void settingsLocation_data();
    void settingsLocation();

private:
    // Replacing the object destroys the previous one, which by default deletes its folder and
    // contents.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

void TestSettingsFile::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Sets the path without creating the file, so a test that needs existing content has to write
    // it before constructing SettingsFile.
    m_path = m_dir->filePath(SettingsFile::kFileName);
}

void TestSettingsFile::firstRunFile() {
    SettingsFile settings(m_path);
    QVERIFY(!settings.existed());
    settings.setUpload(UploadSettings::firstRun());
    QVERIFY(settings.write());

    // Keys with empty values are still written, as "hex = " with the blank after the equals sign,
    // and an empty line ends the section.
    QCOMPARE(readFile(m_path), "[upload]\nhex = \nport = \nSerialBaudRate = 115200\n"
                               "UpgradeBaudRate = 2000000\nGain = " +
                                   defaultGainText().toUtf8() + "\n\n");
    QCOMPARE(settings.upload().gain, defaultGainText());
}

// The ports column is the expected drop-down list after restoring. It equals the scanned list in
// each row, since a saved port must not add an entry.
void TestSettingsFile::restore_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("hexText");
    QTest::addColumn<QStringList>("ports");
    QTest::addColumn<QString>("currentPort");

    // An empty port value counts as nothing saved: the box stays on COM1 and is not blanked.
    QTest::newRow("first-run file")
        << QByteArray("[upload]\nhex = \nport = \n") << "" << present << "COM1";
    QTest::newRow("empty file") << QByteArray() << "" << present << "COM1";
    QTest::newRow("saved port present")
        << QByteArray("[upload]\nport = COM2\n") << "" << present << "COM2";
    // The list holds what the scan found; an absent saved port is the box's text.
    QTest::newRow("saved port absent")
        << QByteArray("[upload]\nport = COM9\n") << "" << present << "COM9";
    // The comparison with the list respects case: com2 is not taken for the entry COM2, so the
    // saved spelling stays as the box's text.
    QTest::newRow("port matched with its capitals")
        << QByteArray("[upload]\nport = com2\n") << "" << present << "com2";
    QTest::newRow("saved path") << QByteArray("[upload]\nhex = /fw/w800.img\n") << "/fw/w800.img"
                                << present << "COM1";
    // Spaces and tabs around a value are cut off, while the blank inside "a b.img" survives.
    QTest::newRow("blanks around values")
        << QByteArray("[upload]\nhex =   /fw/a b.img  \nport =\t COM2  \n") << "/fw/a b.img"
        << present << "COM2";
    // Key names are case sensitive, so Hex and PORT are read as missing and both boxes keep their
    // defaults.
    QTest::newRow("keys in other capitals")
        << QByteArray("[upload]\nHex = /fw/w800.img\nPORT = COM2\n") << "" << present << "COM1";
    QTest::newRow("section in other capitals")
        << QByteArray("[Upload]\nhex = /fw/w800.img\nport = COM2\n") << "" << present << "COM1";
}

void TestSettingsFile::restore() {
    QFETCH(QByteArray, file);
    QFETCH(QString, hexText);
    QFETCH(QStringList, ports);
    QFETCH(QString, currentPort);
    QVERIFY(writeFile(m_path, file));

    Form form(present);
    showUploadSettings(form.ui, SettingsFile(m_path).upload());

    QCOMPARE(form.ui.hexfileCombox->currentText(), hexText);
    // A saved path becomes the one entry of the list; an empty path must not leave a blank entry
    // behind.
    QCOMPARE(form.ui.hexfileCombox->count(), hexText.isEmpty() ? 0 : 1);
    QCOMPARE(items(form.ui.portCombox), ports);
    QCOMPARE(form.ui.portCombox->currentText(), currentPort);
}

// What the window does at close when only the path and the port changed.
void TestSettingsFile::storing_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QString>("com");
    QTest::addColumn<QByteArray>("expected");

    // Only hex and port differ between input and output. Speeds and gain that are not the
    // first-run values must come back unchanged.
    QTest::newRow("stored values kept")
        << QByteArray("[upload]\nhex = \nport = \nSerialBaudRate = 9600\n"
                      "UpgradeBaudRate = 921600\nGain = 0x01\n")
        << "/fw/w800.img"
        << "COM3"
        << QByteArray("[upload]\nhex = /fw/w800.img\nport = COM3\nSerialBaudRate = 9600\n"
                      "UpgradeBaudRate = 921600\nGain = 0x01\n\n");
    QTest::newRow("empty texts are stored")
        << QByteArray("[upload]\nhex = /fw/w800.img\nport = COM3\n") << ""
        << "" << QByteArray("[upload]\nhex = \nport = \n\n");
    // The lower-case key is a foreign one and stays as it is. No SerialBaudRate is added, because
    // this test never calls completeUpload(), and the new keys go after the existing ones.
    QTest::newRow("missing keys are not completed")
        << QByteArray("[upload]\nserialbaudrate = 9600\n") << "/fw"
        << "COM3" << QByteArray("[upload]\nserialbaudrate = 9600\nhex = /fw\nport = COM3\n\n");
    QTest::newRow("section in other capitals stays apart")
        << QByteArray("[Upload]\nhex = /old\n") << "/fw"
        << "COM3" << QByteArray("[Upload]\nhex = /old\n\n[upload]\nhex = /fw\nport = COM3\n\n");
    // A known key is replaced where it stands, a new one is appended to its section, and an empty
    // line is put between sections.
    QTest::newRow("unknown sections and keys kept")
        << QByteArray("[other]\nx = 1\n[upload]\nextra = e\nhex = /old\n") << "/fw"
        << "COM3"
        << QByteArray("[other]\nx = 1\n\n[upload]\nextra = e\nhex = /fw\nport = COM3\n\n");
    QTest::newRow("empty file") << QByteArray() << "/fw"
                                << "COM3" << QByteArray("[upload]\nhex = /fw\nport = COM3\n\n");
}

void TestSettingsFile::storing() {
    QFETCH(QByteArray, file);
    QFETCH(QString, hex);
    QFETCH(QString, com);
    QFETCH(QByteArray, expected);
    QVERIFY(writeFile(m_path, file));

    SettingsFile settings(m_path);
    // A local object: changing it has no effect on the store until setUpload() hands it back.
    UploadSettings upload = settings.upload();
    upload.image = hex;
    upload.port = com;
    settings.setUpload(upload);
    QVERIFY(settings.write());

    QCOMPARE(readFile(m_path), expected);
}

// What the window does with an existing file: missing speeds and gain table take their first-run
// values and are written at close; a speed that is there but unusable is reported.
void TestSettingsFile::repair_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QString>("problem");

    const QByteArray gain = defaultGainText().toUtf8();
    const QByteArray firstRun =
        "SerialBaudRate = 115200\nUpgradeBaudRate = 2000000\nGain = " + gain + "\n";
    // No input row has hex or port, so they land last: completeUpload() adds the speeds and gain
    // first, and setUpload() follows.
    const QByteArray closing = "hex = /fw\nport = COM3\n\n";
    // A line that is neither a section nor a key is kept unchanged ahead of the new section.
    QTest::newRow("garbage") << QByteArray("\x01\xfe garbage\n")
                             << "\x01\xfe garbage\n\n[upload]\n" + firstRun + closing << "";
    QTest::newRow("other sections only")
        << QByteArray("[other]\nx = 1\n") << "[other]\nx = 1\n\n[upload]\n" + firstRun + closing
        << "";
    QTest::newRow("speeds missing, gain kept")
        << QByteArray("[upload]\nGain = 0x01\n")
        << "[upload]\nGain = 0x01\nSerialBaudRate = 115200\nUpgradeBaudRate = 2000000\n" + closing
        << "";
    // An empty value counts as missing, but it is filled on its own line, so the key order of the
    // file does not change.
    QTest::newRow("empty values filled in place")
        << QByteArray("[upload]\nSerialBaudRate =\nUpgradeBaudRate = 921600\nGain =\n")
        << "[upload]\nSerialBaudRate = 115200\nUpgradeBaudRate = 921600\nGain = " + gain + "\n" +
               closing
        << "";
    // A value that is present but unusable is reported and left in the file; only the missing keys
    // around it are completed.
    QTest::newRow("console speed not a number")
        << QByteArray("[upload]\nSerialBaudRate = abc\n")
        << "[upload]\nSerialBaudRate = abc\nUpgradeBaudRate = 2000000\nGain = " + gain + "\n" +
               closing
        << "SerialBaudRate in w800.ini is not a number: 'abc'";
    QTest::newRow("upgrade speed not a number")
        << QByteArray("[upload]\nUpgradeBaudRate = 2M\n")
        << "[upload]\nUpgradeBaudRate = 2M\nSerialBaudRate = 115200\nGain = " + gain + "\n" +
               closing
        << "UpgradeBaudRate in w800.ini is not a number: '2M'";
    // Zero parses as a number yet is no usable speed, so it gets a different message from 'abc' or
    // '2M'.
    QTest::newRow("speed zero")
        << QByteArray("[upload]\nSerialBaudRate = 0\n")
        << "[upload]\nSerialBaudRate = 0\nUpgradeBaudRate = 2000000\nGain = " + gain + "\n" +
               closing
        << "SerialBaudRate in w800.ini is not a speed: '0'";
}

void TestSettingsFile::repair() {
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, written);
    QFETCH(QString, problem);
    QVERIFY(writeFile(m_path, file));

    SettingsFile settings(m_path);
    // Must come before upload(), or the object taken below would lack the filled-in speeds and
    // gain.
    settings.completeUpload();
    UploadSettings upload = settings.upload();
    // The message names the full path, which is known only at run time, so the short name in the
    // row is replaced by it here.
    QCOMPARE(upload.speedProblem(m_path),
             problem.isEmpty() ? QString() : problem.replace("w800.ini", m_path));
    upload.image = "/fw";
    upload.port = "COM3";
    settings.setUpload(upload);
    QVERIFY(settings.write());

    QCOMPARE(readFile(m_path), written);
}

// An edit made while the program runs is overwritten by the settings in memory.
void TestSettingsFile::fileIsReadOnlyOnce() {
    QVERIFY(writeFile(m_path, "[upload]\nSerialBaudRate = 115200\n"));
    SettingsFile settings(m_path);
    // Changes the file behind the store's back, after the constructor has already read 115200.
    QVERIFY(writeFile(m_path, "[upload]\nSerialBaudRate = 9600\n"));

    UploadSettings upload = settings.upload();
    QCOMPARE(upload.consoleBaud, "115200");
    upload.gain = "0x01";
    settings.setUpload(upload);
    // setUpload() alone does not touch the disk: the outside edit is still there until write()
    // replaces it with 115200.
    QCOMPARE(readFile(m_path), "[upload]\nSerialBaudRate = 9600\n");
    QVERIFY(settings.write());
    QCOMPARE(readFile(m_path),
             "[upload]\nSerialBaudRate = 115200\nhex = \nport = \nGain = 0x01\n\n");
}

// Every start is then a first run; nothing fails loudly and the store still serves.
void TestSettingsFile::unwritableFolder() {
    // A plain file stands where a folder is needed, so creating anything below it fails whatever
    // rights the user running the test has.
    const QString notAFolder = m_dir->filePath("plain-file");
    QVERIFY(writeFile(notAFolder, "x"));
    const QString path = notAFolder + "/" + SettingsFile::kFileName;

    // The second pass shows that a failed write leaves nothing behind that would make the next
    // start look like a later run.
    for (int start = 0; start < 2; ++start) {
        SettingsFile settings(path);
        QVERIFY(!settings.existed());
        settings.setUpload(UploadSettings::firstRun());
        QVERIFY(!settings.write());
        QVERIFY(!settings.writeError().isEmpty());
        QVERIFY(!QFile::exists(path));
        QCOMPARE(settings.upload().upgradeBaud, "2000000");
    }
    QCOMPARE(readFile(notAFolder), "x");
}

// A kiosk's settings stay as its administrator wrote them, whichever window closes.
void TestSettingsFile::lockedFileIsNotWritten() {
    // Written without blanks around the equals signs and without speeds, so a rewrite in the
    // store's usual layout would show up in the final comparison.
    const QByteArray file = "[station]\nLocked=1\nImage=a.img\n[upload]\nhex=/fw/a.img\n";
    QVERIFY(writeFile(m_path, file));
    SettingsFile settings(m_path);
    QVERIFY(settings.isLocked());
    settings.completeUpload();
    UploadSettings upload = settings.upload();
    upload.image = "/fw/b.img";
    settings.setUpload(upload);
    StationSettings station = settings.station();
    station.image = "b.img";
    settings.setStation(station);
    // Reports success although nothing is written, so a caller does not take a locked file for a
    // write error.
    QVERIFY(settings.write());
    QCOMPARE(readFile(m_path), file);
}

// The one mapping both windows use: the section's switches and gain table, each window's choice.
void TestSettingsFile::downloadRequest_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("speed");
    QTest::addColumn<bool>("erase");
    QTest::addColumn<int>("baud");
    QTest::addColumn<bool>("resetBefore");
    QTest::addColumn<bool>("fallback");
    QTest::addColumn<QString>("refusal");

    QTest::newRow("switches off") << QByteArray("[upload]\nGain = 0x01\n") << "921600" << true
                                  << 921600 << false << false << "";
    QTest::newRow("switches on") << QByteArray(
                                        "[upload]\nResetBeforeDownload = 1\nFallbackBaud = 1\n")
                                 << "2000000" << false << 2000000 << true << true << "";
    // The text "yes" does not turn a switch on, and it is not reported as an error either.
    QTest::newRow("switch not 1") << QByteArray("[upload]\nResetBeforeDownload = yes\n") << "115200"
                                  << false << 115200 << false << false << "";
    // The 0 and the two switch values are placeholders: the request is refused with an exception
    // before they are compared.
    QTest::newRow("speed not offered") << QByteArray() << "9600" << false << 0 << false << false
                                       << "The baud rate [ 9600 ] is not supported!!!";
}

void TestSettingsFile::downloadRequest() {
    QFETCH(QByteArray, file);
    QFETCH(QString, speed);
    QFETCH(bool, erase);
    QFETCH(QString, refusal);
    QVERIFY(writeFile(m_path, file));
    const UploadSettings upload = SettingsFile(m_path).upload();
    try {
        // The fallback switch is passed back in from the settings read, while image, speed and
        // erase stand for the window's choices.
        const DownloadRequest request =
            upload.downloadRequest({"/fw/a.img", speed, erase, upload.fallback}, "/g/backup.txt");
        // Fails a row that expected a refusal but got a request.
        QVERIFY(refusal.isEmpty());
        QCOMPARE(request.imageFile, "/fw/a.img");
        QTEST(int(UpgradeSpeeds::baud(request.speed)), "baud");
        QCOMPARE(request.gain, upload.gain);
        QCOMPARE(request.options.eraseFlash, erase);
        QTEST(request.options.resetBefore, "resetBefore");
        QTEST(request.options.fallback, "fallback");
        QCOMPARE(request.options.gainBackupPath, "/g/backup.txt");
    } catch (const Failure& failure) {
        // Compares just the start of the message, as more text may follow it. An exception in a
        // row with no expected refusal also fails here.
        QVERIFY2(!refusal.isEmpty() && failure.text().startsWith(refusal),
                 qPrintable(failure.text()));
    }
}

void TestSettingsFile::settingsLocation_data() {
    QTest::addColumn<QString>("working");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("unwritable");
    QTest::addColumn<QString>("chosen");

    const QString userFile = "/home/ann/.config/tarnwell/w800.ini";
    QTest::newRow("project folder with w800.ini")
        << "/srv/project" << QStringList{"/srv/project/w800.ini"} << QStringList{}
        << "/srv/project/w800.ini";
    QTest::newRow("project folder without one")
        << "/srv/project" << QStringList{} << QStringList{} << "/srv/project/w800.ini";
    QTest::newRow("home folder with one") << "/home/ann" << QStringList{"/home/ann/w800.ini"}
                                          << QStringList{} << "/home/ann/w800.ini";
    QTest::newRow("home folder without one")
        << "/home/ann" << QStringList{} << QStringList{} << userFile;
    // The trailing slash must not hide that this is the home folder; otherwise the result would be
    // a w800.ini directly in it.
    QTest::newRow("home folder, written with a slash")
        << "/home/ann/" << QStringList{userFile} << QStringList{} << userFile;
    QTest::newRow("folder that cannot be written")
        << "/" << QStringList{} << QStringList{"/"} << userFile;
    // An existing file is chosen even where the folder cannot be written; the write check matters
    // when there is none.
    QTest::newRow("folder that cannot be written, with one")
        << "/media/cd" << QStringList{"/media/cd/w800.ini"} << QStringList{"/media/cd"}
        << "/media/cd/w800.ini";
}

void TestSettingsFile::settingsLocation() {
    QFETCH(QString, working);
    QFETCH(QStringList, files);
    QFETCH(QStringList, unwritable);
    const SettingsPlaces places{working, "/home/ann", "/home/ann/.config/tarnwell"};
    // Both answers come from the row's lists and not from the disk. The lambdas hold references to
    // these locals, so the probe must not outlive the function.
    const SettingsFolderProbe probe{[&](const QString& file) { return files.contains(file); },
                                    [&](const QString& folder) {
                                        return !unwritable.contains(folder);
                                    }};
    // cleanPath() removes doubled slashes, so the comparison is about the place and not its
    // spelling.
    QTEST(QDir::cleanPath(chooseSettingsFile(places, probe)), "chosen");
}

// Form builds real widgets, which need an application object before any slot runs.
QTEST_MAIN(TestSettingsFile)
#include "tst_confighelper.moc"
