/*
 * Checks that the port box of the main window follows a PortManager's scans and keeps what the
 * user chose or typed. Each test builds the real window, gives the manager a callback over a
 * FakeLister, changes what the lister answers and waits for the next scan to bring that into the
 * box. Two tests let scans come on a short interval; the third lets a change in a watched folder
 * cause them. The callback holds a reference to the lister, so the lister is declared before the
 * manager and outlives it.
 */
#include "ui_MainWindow.h"
#include "window/PortManager.h"

#include <QFile>
#include <QMainWindow>
#include <QTemporaryFile>
#include <QtTest>

#include <cstdio>
#include <functional>
#include <unistd.h>

using Scans = QList<std::optional<QStringList>>;

namespace {

// Stands in for the system's enumeration; counts calls so that a test can wait for a scan.
struct FakeLister {
    // An empty optional stands for an enumeration that failed, an empty list for one that found no
    // ports.
    std::optional<QStringList> ports;
    int calls = 0;
};

// The lines written to standard output while `action` runs.
QStringList capturedLines(const std::function<void()>& action) {
    // Redirects the descriptor itself, so output is caught whichever library writes it. A failure
    // comes back as a line, which makes a comparison in the caller fail with its text.
    QTemporaryFile sink;
    if (!sink.open())
        return {"cannot capture standard output"};
    // Text still in the buffer belongs to the real output; unflushed it would end up in the sink.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    dup2(sink.handle(), STDOUT_FILENO);
    action();
    // What `action` printed may still be in the buffer and must reach the sink before the
    // descriptor is switched back.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    // The sink's own descriptor shares its offset with the redirected output and stands at the
    // end; a fresh open reads from the start.
    QFile written(sink.fileName());
    if (!written.open(QIODevice::ReadOnly))
        return {"cannot read captured output"};
    return QString::fromLocal8Bit(written.readAll()).split('\n', Qt::SkipEmptyParts);
}

QStringList items(const QComboBox* box) {
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts.append(box->itemText(i));
    return texts;
}

} // namespace

class TestPortManager : public QObject {
    Q_OBJECT

private slots:
    void scans_data();
    void scans();
    void typedPathStays_data();
    void typedPathStays();
    void scansWhenTheWatchedFolderChanges();
};

void TestPortManager::scans_data() {
    QTest::addColumn<QStringList>("atStart");
    QTest::addColumn<QString>("restored");
    QTest::addColumn<Scans>("timedScans");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("vanished");

    const QStringList none;
    QTest::newRow("first port appears and becomes current")
        << none << "" << Scans{QStringList{"COM1"}} << QStringList{"COM1"} << "COM1"
        << QStringList{"New port found: COM1"} << none;
    QTest::newRow("several at start, silently")
        << QStringList{"COM1", "COM2", "COM3"} << "" << Scans{QStringList{"COM1", "COM2", "COM3"}}
        << QStringList{"COM1", "COM2", "COM3"} << "COM1" << none << none;
    QTest::newRow("new port goes last, current kept")
        << QStringList{"COM2"} << "" << Scans{QStringList{"COM2", "COM1"}}
        << QStringList{"COM2", "COM1"} << "COM2" << QStringList{"New port found: COM1"} << none;
    QTest::newRow("repeated name handled once")
        << none << "" << Scans{QStringList{"COM1", "COM1"}} << QStringList{"COM1"} << "COM1"
        << QStringList{"New port found: COM1"} << none;
    QTest::newRow("chosen port vanishes")
        << QStringList{"COM1", "COM2"} << "" << Scans{QStringList{"COM2"}} << QStringList{"COM2"}
        << "COM2" << QStringList{"Port removed: COM1"} << QStringList{"COM1"};
    QTest::newRow("other port vanishes")
        << QStringList{"COM1", "COM2"} << "" << Scans{QStringList{"COM1"}} << QStringList{"COM1"}
        << "COM1" << QStringList{"Port removed: COM2"} << QStringList{"COM2"};
    QTest::newRow("same names in another order")
        << QStringList{"COM1", "COM2", "COM3"} << "" << Scans{QStringList{"COM3", "COM1", "COM2"}}
        << QStringList{"COM1", "COM2", "COM3"} << "COM1" << none << none;
    // Taken as an empty list, the failed scan would remove both ports, and the second would
    // announce them again; no lines and no signals rule that out.
    QTest::newRow("failed enumeration changes nothing")
        << QStringList{"COM1", "COM2"} << "" << Scans{std::nullopt, QStringList{"COM1", "COM2"}}
        << QStringList{"COM1", "COM2"} << "COM1" << none << none;
    QTest::newRow("restored absent port stays")
        << QStringList{"COM1"} << "COM9" << Scans{QStringList{"COM1"}} << QStringList{"COM1"}
        << "COM9" << none << none;
    // The first scan adds COM9 under the text already chosen; the second removes it and the choice
    // falls to COM1.
    QTest::newRow("restored port appears, then vanishes")
        << QStringList{"COM1"} << "COM9" << Scans{QStringList{"COM1", "COM9"}, QStringList{"COM1"}}
        << QStringList{"COM1"} << "COM1"
        << QStringList{"New port found: COM9", "Port removed: COM9"} << QStringList{"COM9"};
    // The scan names COM9 first, yet it is appended after COM1, and the restored text becomes that
    // entry, not a second one.
    QTest::newRow("restored port appears once")
        << QStringList{"COM1"} << "COM9" << Scans{QStringList{"COM9", "COM1"}}
        << QStringList{"COM1", "COM9"} << "COM9" << QStringList{"New port found: COM9"} << none;
}

void TestPortManager::scans() {
    QFETCH(QStringList, atStart);
    QFETCH(QString, restored);
    QFETCH(Scans, timedScans);

    QMainWindow window;
    Ui_MainWindow ui;
    ui.setupUi(&window);
    FakeLister fake{atStart};
    std::unique_ptr<PortManager> manager;
    const QStringList startLines = capturedLines([&] {
        manager = std::make_unique<PortManager>(&ui, 1, true, [&fake] {
            ++fake.calls;
            return fake.ports;
        });
    });
    QCOMPARE(startLines, QStringList());
    QCOMPARE(items(ui.portCombox), atStart);
    // As the settings restore a port the scan does not list: the box's text.
    if (!restored.isEmpty())
        ui.portCombox->setEditText(restored);
    // The window decides whether the port was its own: the entry must still be there then.
    QStringList vanished;
    // Once false it stays false, so one port dropped too early fails the test.
    bool listedWhenVanished = true;
    connect(manager.get(), &PortManager::vanished, this, [&](const QString& port) {
        vanished.append(port);
        listedWhenVanished = listedWhenVanished && items(ui.portCombox).contains(port);
    });

    QStringList lines;
    for (const std::optional<QStringList>& ports : timedScans) {
        fake.ports = ports;
        // Read after the new answer is in place, so a call beyond this count got that answer.
        const int before = fake.calls;
        // Checked after the capture: a failure message from inside it would go to the sink.
        bool scanned = false;
        lines +=
            capturedLines([&] { scanned = QTest::qWaitFor([&] { return fake.calls > before; }); });
        QVERIFY(scanned);
    }

    QTEST(items(ui.portCombox), "items");
    QTEST(ui.portCombox->currentText(), "current");
    QTEST(lines, "lines");
    QTEST(vanished, "vanished");
    QVERIFY(listedWhenVanished);
}

void TestPortManager::typedPathStays_data() {
    QTest::addColumn<QStringList>("atStart");
    QTest::addColumn<Scans>("timedScans");
    QTest::addColumn<QStringList>("items");

    // Unlike in scans(), where the first port becomes current in an empty box, the typed text
    // wins.
    QTest::newRow("port appears in an empty list")
        << QStringList{} << Scans{QStringList{"COM1"}} << QStringList{"COM1"};
    QTest::newRow("port under the typed path vanishes")
        << QStringList{"COM1", "COM2"} << Scans{QStringList{"COM2"}} << QStringList{"COM2"};
    QTest::newRow("last port vanishes")
        << QStringList{"COM1"} << Scans{QStringList{}} << QStringList{};
}

// A path the scan does not list (a pty, a link) is typed into the box: the list follows the
// scan and the typed path stays chosen.
void TestPortManager::typedPathStays() {
    QFETCH(QStringList, atStart);
    QFETCH(Scans, timedScans);
    QMainWindow window;
    Ui_MainWindow ui;
    ui.setupUi(&window);
    FakeLister fake{atStart};
    PortManager manager(&ui, 1, true, [&fake] {
        ++fake.calls;
        return fake.ports;
    });
    const QString typed = QStringLiteral("/dev/serial/by-id/usb-tarnwell-if00");
    ui.portCombox->setEditText(typed);
    for (const std::optional<QStringList>& ports : timedScans) {
        fake.ports = ports;
        const int before = fake.calls;
        bool scanned = false;
        // The captured lines are dropped; capturing just keeps them out of the test's own output.
        capturedLines([&] { scanned = QTest::qWaitFor([&] { return fake.calls > before; }); });
        QVERIFY(scanned);
    }
    QTEST(items(ui.portCombox), "items");
    QCOMPARE(ui.portCombox->currentText(), typed);
}

// Where the ports' folder can be watched, a new device node brings the scan, not a timer.
void TestPortManager::scansWhenTheWatchedFolderChanges() {
    QTemporaryDir dev;
    QVERIFY(dev.isValid());
    QMainWindow window;
    Ui_MainWindow ui;
    ui.setupUi(&window);
    FakeLister fake{QStringList{}};
    PortManager manager(&ui, 1000, false, [&fake] {
        ++fake.calls;
        return fake.ports;
    });
    manager.setWatchedFolder(dev.path());
    manager.startWatching();
    // Counted after startWatching(), so scans made while starting up do not matter.
    const int callsAtStart = fake.calls;

    // The answer changes before the folder does, since the change in the folder is what triggers
    // the scan.
    fake.ports = QStringList{"ttyUSB0"};
    QVERIFY(QFile(dev.filePath("ttyUSB0")).open(QIODevice::WriteOnly));
    QVERIFY(QTest::qWaitFor([&] { return ui.portCombox->findText("ttyUSB0") >= 0; }, 5000));
    // Exactly one more call: scans repeated by a timer meanwhile would raise the count.
    QCOMPARE(fake.calls, callsAtStart + 1);

    fake.ports = QStringList{};
    QVERIFY(QFile::remove(dev.filePath("ttyUSB0")));
    QVERIFY(QTest::qWaitFor([&] { return ui.portCombox->count() == 0; }, 5000));
}

QTEST_MAIN(TestPortManager)
#include "tst_portmanager.moc"
