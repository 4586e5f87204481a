#include "FileSizeLimit.h"
#include "TestFiles.h"
#include "settings/IniDocument.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

const QByteArray megabyteLine(1024 * 1024, 'x');

// What stands where the settings file is looked for.
enum class Target { Missing, Folder, Fifo, DeviceLink, Oversized, ManyLines };

} // namespace

Q_DECLARE_METATYPE(Target)

class TestIniDocument : public QObject {
    Q_OBJECT

private slots:
    void reading_data();
    void reading();
    void rewriting_data();
    void rewriting();
    void setting_data();
    void setting();
    void manyKeysAndSections();
    void savedFileLoadsBack();
    void refusedFiles_data();
    void refusedFiles();
    void saveIntoUnwritablePlaceFails();
    void interruptedSaveKeepsOldFile();
};

void TestIniDocument::reading_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<std::optional<QString>>("expected");

    const auto row = [](const char* name, const QByteArray& input, const char* section,
                        const char* key, std::optional<QString> expected) {
        QTest::newRow(name) << input << QString(section) << QString(key) << expected;
    };
    row("blanks around value", "[s]\nk =   a b  \n", "s", "k", "a b");
    row("no blanks", "[s]\nk=v", "s", "k", "v");
    row("blanks before equals", "[s]\n  k \t = v\n", "s", "k", "v");
    row("empty value", "[s]\nk =\n", "s", "k", "");
    row("equals inside value", "[s]\nk = a=b\n", "s", "k", "a=b");
    row("CR LF line ends", "[s]\r\na = 1\r\nb = 2\r\n", "s", "b", "2");
    row("CR line ends", "[s]\ra = 1\rb = 2\r", "s", "b", "2");
    row("byte order mark", "\xEF\xBB\xBF[s]\nk = v\n", "s", "k", "v");
    row("key in other capitals", "[s]\nK = v\n", "s", "k", std::nullopt);
    row("section in other capitals", "[S]\nk = v\n", "s", "k", std::nullopt);
    row("commented key", "[s]\n; k = v\n# k = w\n", "s", "k", std::nullopt);
    row("repeated key keeps last", "[s]\nk = 1\nk = 2\n", "s", "k", "2");
    row("repeated section merges", "[s]\na = 1\n[t]\nb = 2\n[s]\nc = 3\n", "s", "c", "3");
    row("key before any header", "k = v\n[s]\n", "s", "k", std::nullopt);
    row("header without bracket", "[s]\nk = 1\n[t\nk = 2\n", "s", "k", "1");
    row("keys under broken header", "[t\nk = 2\n", "t", "k", std::nullopt);
    row("invalid UTF-8 elsewhere", "[s]\nhex = C:\\\xD6\xD0.bin\nport = COM3\n", "s", "port",
        "COM3");
    row("binary garbage", QByteArray("[s]\n\x00\x01\xFF\xFE\x7F\n\x80k = v\nk = v\n", 23), "s", "k",
        "v");
    row("megabyte line", "[s]\n" + megabyteLine + "\nk = v\n", "s", "k", "v");
    row("megabyte value", "[s]\nk = " + megabyteLine + "\n", "s", "k", QString(megabyteLine));
}

void TestIniDocument::reading() {
    QFETCH(QByteArray, input);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(std::optional<QString>, expected);

    QCOMPARE(IniDocument::parse(input).value(section, key), expected);
}

void TestIniDocument::rewriting_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("key lines take one form")
        << QByteArray("[s]\na=1\n  b   =  2  \nc =\n") << QByteArray("[s]\na = 1\nb = 2\nc = \n\n");
    QTest::newRow("order and case kept")
        << QByteArray("[Zeta]\nB = 1\na = 2\n[alpha]\nX = 3\n")
        << QByteArray("[Zeta]\nB = 1\na = 2\n\n[alpha]\nX = 3\n\n");
    QTest::newRow("blank lines collapse")
        << QByteArray("\n\n[s]\n\n \nk = v\n\n\n[t]") << QByteArray("[s]\nk = v\n\n[t]\n\n");
    QTest::newRow("any line end becomes LF")
        << QByteArray("[s]\r\na = 1\rb = 2\r\n") << QByteArray("[s]\na = 1\nb = 2\n\n");
    QTest::newRow("comments in place")
        << QByteArray("; top\n[s]\n# first\nk=v\n  ; indented\nj=w\n")
        << QByteArray("; top\n\n[s]\n# first\nk = v\n  ; indented\nj = w\n\n");
    QTest::newRow("repeated sections and keys kept")
        << QByteArray("[s]\nk = 1\nk = 2\n[t]\nx = 0\n[s]\nk = 3\nj = 4\n")
        << QByteArray("[s]\nk = 1\nk = 2\n\n[t]\nx = 0\n\n[s]\nk = 3\nj = 4\n\n");
    QTest::newRow("unknown line kept") << QByteArray("[s]\nnot a key line\nk=v\n= no key\n")
                                       << QByteArray("[s]\nnot a key line\nk = v\n= no key\n\n");
    QTest::newRow("header without bracket")
        << QByteArray("[s]\na=1\n[t\nb=2\n") << QByteArray("[s]\na = 1\n\n[t\nb = 2\n\n");
    QTest::newRow("invalid UTF-8 kept as bytes")
        << QByteArray("[s]\nhex = C:\\\xD6\xD0\n[\xFF]\nk=v\n\xC3\n")
        << QByteArray("[s]\nhex = C:\\\xD6\xD0\n\n[\xFF]\nk = v\n\xC3\n\n");
    QTest::newRow("byte order mark twice")
        << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF[s]\nk=v\n") << QByteArray("[s]\nk = v\n\n");
    QTest::newRow("byte order mark inside") << QByteArray("[s]\nk=v\n\xEF\xBB\xBF[t]\nj=w\n")
                                            << QByteArray("[s]\nk = v\n\n[t]\nj = w\n\n");
    QTest::newRow("byte order mark behind blanks")
        << QByteArray("[s]\n \xEF\xBB\xBFk=v\n\t\xEF\xBB\xBF [t]\n")
        << QByteArray("[s]\nk = v\n\n[t]\n\n");
    QTest::newRow("binary garbage kept") << QByteArray("[s]\n\x00\x01\xFE garbage\n", 16)
                                         << QByteArray("[s]\n\x00\x01\xFE garbage\n\n", 17);
    QTest::newRow("megabyte line kept") << QByteArray("[s]\n" + megabyteLine + "\xFF\n")
                                        << QByteArray("[s]\n" + megabyteLine + "\xFF\n\n");
}

void TestIniDocument::rewriting() {
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);

    const QByteArray written = IniDocument::parse(input).serialize();
    QCOMPARE(written, expected);
    QCOMPARE(IniDocument::parse(written).serialize(), written);
}

void TestIniDocument::setting_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("existing key changes in place") << QByteArray("[s]\na=1\nb=2\n") << "s"
                                                   << "a" << QByteArray("[s]\na = new\nb = 2\n\n");
    QTest::newRow("new key goes to its section's end")
        << QByteArray("[s]\na=1\n; note\n[t]\n") << "s"
        << "c" << QByteArray("[s]\na = 1\n; note\nc = new\n\n[t]\n\n");
    QTest::newRow("new section goes last") << QByteArray("[s]\na=1\n") << "u"
                                           << "k" << QByteArray("[s]\na = 1\n\n[u]\nk = new\n\n");
    QTest::newRow("other capitals is another key") << QByteArray("[s]\nK=1\n") << "s"
                                                   << "k" << QByteArray("[s]\nK = 1\nk = new\n\n");
    QTest::newRow("undecodable line replaced") << QByteArray("[s]\nk = \xD6\xD0\n") << "s"
                                               << "k" << QByteArray("[s]\nk = new\n\n");
    QTest::newRow("broken header is no section") << QByteArray("[s\n") << "s"
                                                 << "k" << QByteArray("[s\n\n[s]\nk = new\n\n");
    QTest::newRow("repeated key changes where it counts")
        << QByteArray("[s]\nk=1\n[t]\n[s]\nk=2\nk=3\n") << "s"
        << "k" << QByteArray("[s]\nk = 1\n\n[t]\n\n[s]\nk = 2\nk = new\n\n");
    QTest::newRow("new key goes to the section's first header")
        << QByteArray("[s]\na=1\n[s]\nb=2\n") << "s"
        << "k" << QByteArray("[s]\na = 1\nk = new\n\n[s]\nb = 2\n\n");
    QTest::newRow("key before any header is no section's")
        << QByteArray("k=1\n[s]\n") << "s"
        << "k" << QByteArray("k = 1\n\n[s]\nk = new\n\n");
}

void TestIniDocument::setting() {
    QFETCH(QByteArray, input);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QByteArray, expected);

    IniDocument doc = IniDocument::parse(input);
    doc.setValue(section, key, "new");
    QCOMPARE(doc.value(section, key), QString("new"));
    QCOMPARE(doc.serialize(), expected);
}

// Lookups by key and by section must hold up in big files: every key found, the last repeat
// counting, every line kept, new keys last.
void TestIniDocument::manyKeysAndSections() {
    constexpr int kKeys = 20000;
    QByteArray input = "[big]\n";
    QByteArray expected = "[big]\n";
    for (int i = 0; i < kKeys; ++i) {
        input += "k" + QByteArray::number(i) + " = " + QByteArray::number(i) + "\n";
    }
    for (int i = 0; i < kKeys; i += 2)
        input += "k" + QByteArray::number(i) + " = " + QByteArray::number(-i) + "\n";
    expected = input;
    expected += "new = v\n\n";
    for (int i = 0; i < kKeys; ++i) {
        input += "[s" + QByteArray::number(i) + "]\nk = " + QByteArray::number(i) + "\n";
        expected += "[s" + QByteArray::number(i) + "]\nk = " + QByteArray::number(i) + "\n\n";
    }

    IniDocument doc = IniDocument::parse(input);
    doc.setValue("big", "new", "v");
    QCOMPARE(doc.value("big", "k19999"), QString("19999"));
    QCOMPARE(doc.value("big", "k19998"), QString("-19998"));
    QCOMPARE(doc.value("s12345", "k"), QString("12345"));
    QCOMPARE(doc.value("s20000", "k"), std::nullopt);
    QCOMPARE(doc.serialize(), expected);
}

void TestIniDocument::savedFileLoadsBack() {
    QTemporaryDir dir;
    const QString path = dir.filePath("w800.ini");
    IniDocument doc;
    doc.setValue("upload", "hex", "/tmp/固件.bin");
    QVERIFY(doc.save(path));

    IniDocument loaded;
    QVERIFY(loaded.load(path));
    QCOMPARE(loaded.value("upload", "hex"), QString("/tmp/固件.bin"));
    QCOMPARE(readFile(path), doc.serialize());
}

void TestIniDocument::refusedFiles_data() {
    QTest::addColumn<Target>("target");
    QTest::addColumn<QString>("reason");

    QTest::newRow("missing") << Target::Missing << "no such file";
    QTest::newRow("folder") << Target::Folder << "not a regular file";
    QTest::newRow("FIFO nobody writes") << Target::Fifo << "not a regular file";
    QTest::newRow("link to an endless device") << Target::DeviceLink << "not a regular file";
    QTest::newRow("over 1 MiB") << Target::Oversized << "larger than 1 MiB";
    QTest::newRow("15 MiB of settings lines") << Target::ManyLines << "larger than 1 MiB";
}

// Refused before it is opened, so nothing blocks or fills the memory; the document stays.
void TestIniDocument::refusedFiles() {
    QFETCH(Target, target);
    QTemporaryDir dir;
    const QString path = dir.filePath("w800.ini");
    switch (target) {
    case Target::Missing:
        break;
    case Target::Folder:
        QVERIFY(QDir().mkdir(path));
        break;
    case Target::Fifo:
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        break;
    case Target::DeviceLink:
        QVERIFY(QFile::link("/dev/zero", path));
        break;
    case Target::Oversized: {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(IniDocument::kMaxFileBytes + 1));
        break;
    }
    case Target::ManyLines: {
        QByteArray lines = "[station]\n";
        for (int key = 0; lines.size() < 15 * 1024 * 1024; ++key)
            lines += "Key" + QByteArray::number(key) + " = a value of some length\n";
        QVERIFY(writeFile(path, lines));
        break;
    }
    }
    IniDocument doc;
    doc.setValue("s", "k", "kept");

    QString error;
    QVERIFY(!doc.load(path, &error));
    QTEST(error, "reason");
    QCOMPARE(doc.value("s", "k"), QString("kept"));
}

void TestIniDocument::saveIntoUnwritablePlaceFails() {
    QTemporaryDir dir;
    const QString notADirectory = dir.filePath("file");
    QVERIFY(writeFile(notADirectory, "x"));
    IniDocument doc;
    doc.setValue("s", "k", "v");

    QVERIFY(!doc.save(notADirectory + "/w800.ini"));
    QCOMPARE(readFile(notADirectory), QByteArray("x"));
}

void TestIniDocument::interruptedSaveKeepsOldFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath("w800.ini");
    const QByteArray old = "[upload]\nhex = old\n\n";
    QVERIFY(writeFile(path, old));
    IniDocument doc;
    doc.setValue("upload", "hex", QString(4096, u'n'));

    bool saved = true;
    {
        FileSizeLimit limit(old.size());
        saved = doc.save(path);
    }
    QVERIFY(!saved);
    QCOMPARE(readFile(path), old);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"w800.ini"});
}

QTEST_GUILESS_MAIN(TestIniDocument)
#include "tst_inidocument.moc"
