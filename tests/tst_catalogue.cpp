// The English catalogue is complete: lupdate collects every source text of the form and of the
// window's translate() calls, and each must have a finished translation in the committed .ts that
// keeps the source's placeholders and trailing line break; a text that counts (%n) has both
// English forms, singular and plural, each with the count.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {
struct Message {
    QString context;
    QString source;
    QString translation;
    QString type;      // empty for a finished translation
    QStringList forms; // a counting text's forms; empty for one that does not count
    QString file;      // the source file lupdate found it in, when the catalogue has locations
};

// The messages of a .ts file; a parse error is returned in `error`.
QList<Message> readCatalogue(const QString& path, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = path + ": " + file.errorString();
        return {};
    }
    QList<Message> messages;
    QString context;
    bool counts = false; // the message read has numerus forms
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            messages.append({context, {}, {}, {}, {}, {}});
            counts = xml.attributes().value("numerus") == QLatin1String("yes");
        } else if (xml.name() == QLatin1String("location") && !messages.isEmpty()) {
            messages.last().file =
                QFileInfo(xml.attributes().value("filename").toString()).fileName();
        } else if (xml.name() == QLatin1String("source")) {
            messages.last().source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            messages.last().type = xml.attributes().value("type").toString();
            if (!counts)
                messages.last().translation = xml.readElementText();
        } else if (xml.name() == QLatin1String("numerusform")) {
            messages.last().forms.append(xml.readElementText());
            messages.last().translation = messages.last().forms.join(u'\n');
        }
    }
    if (xml.hasError())
        error = QStringLiteral("%1:%2: %3").arg(path).arg(xml.lineNumber()).arg(xml.errorString());
    return messages;
}

QStringList placeholders(const QString& text) {
    QStringList found;
    for (const auto& match : QRegularExpression(QStringLiteral("%\\d+")).globalMatch(text))
        found << match.captured();
    found.sort();
    return found;
}
} // namespace

class TestCatalogue : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everySourceFileContributes();
    void everySourceTextTranslated_data();
    void everySourceTextTranslated();

private:
    QStringList m_sources;
    QList<Message> m_found;
    QList<Message> m_committed;
};

void TestCatalogue::initTestCase() {
    m_sources = QString::fromUtf8(TRANSLATED_SOURCES).split('|');
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString found = dir.filePath("found.ts");
    QProcess lupdate;
    lupdate.start(LUPDATE_PATH, QStringList{"-silent", "-locations", "absolute"} + m_sources +
                                    QStringList{"-ts", found});
    QVERIFY(lupdate.waitForFinished(60000));
    QVERIFY2(lupdate.exitCode() == 0, lupdate.readAllStandardError().constData());

    QString error;
    m_found = readCatalogue(found, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_committed = readCatalogue(TS_FILE, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

// Guards the check itself: a lupdate run that reads nothing would find nothing missing.
void TestCatalogue::everySourceFileContributes() {
    QSet<QString> files;
    for (const Message& message : std::as_const(m_found))
        files.insert(message.file);
    for (const QString& source : std::as_const(m_sources))
        QVERIFY2(files.contains(QFileInfo(source).fileName()), qPrintable(source));
}

void TestCatalogue::everySourceTextTranslated_data() {
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    for (const Message& message : std::as_const(m_found)) {
        const QString text = QString(message.source).remove(QRegularExpression("<[^>]*>"));
        const QString tag = message.context + ": " + text.simplified().right(60);
        QTest::newRow(qPrintable(tag)) << message.context << message.source;
    }
}

void TestCatalogue::everySourceTextTranslated() {
    QFETCH(QString, context);
    QFETCH(QString, source);
    const auto entry =
        std::find_if(m_committed.cbegin(), m_committed.cend(), [&](const Message& message) {
            return message.context == context && message.source == source;
        });
    QVERIFY2(entry != m_committed.cend(),
             "not in the catalogue: run the update_translations target");
    QVERIFY2(entry->type.isEmpty(), qPrintable("translation is " + entry->type));
    const bool counts = source.contains(QLatin1String("%n"));
    const QStringList forms = counts ? entry->forms : QStringList{entry->translation};
    QCOMPARE(forms.size(), counts ? 2 : 1);
    for (const QString& form : forms) {
        QVERIFY(!form.trimmed().isEmpty());
        QCOMPARE(placeholders(form), placeholders(source));
        QCOMPARE(form.contains(QLatin1String("%n")), counts);
        QCOMPARE(form.endsWith('\n'), source.endsWith('\n'));
    }
}

QTEST_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
