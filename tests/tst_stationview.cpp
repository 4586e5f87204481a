// The window's production view: the core's station over simulated chips on real ptys, drawn as
// tiles and counters, with its settings in the [station] section of w800.ini.
#include "ChipSim.h"
#include "FrozenRelay.h"
#include "PostgresCluster.h"
#include "PtyPair.h"
#include "TestFiles.h"
#include "board/BoardReport.h"
#include "board/SpoolRowRefused.h"
#include "ledger/Ledger.h"
#include "ledger/LedgerUrl.h"
#include "settings/SettingsFile.h"
#include "settings/StationSettings.h"
#include "sql/StatementCut.h"
#include "station/FailureCause.h"
#include "station/NoteWords.h"
#include "station/StationTile.h"
#include "station/StationView.h"
#include "window/Translation.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSerialPort>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {
constexpr int kWaitMs = 30'000;
// Stop waits 1 s for a ledger slow to answer, then 300 ms for the keeper's thread to let go.
constexpr qint64 kStopBoundMs = 2'000;

// Port to outcome, from the JSON-lines report.
QMap<QString, QString> reportOutcomes(const QString& path) {
    QMap<QString, QString> outcomes;
    for (const QByteArray& line : readFile(path).split('\n')) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (!object.isEmpty())
            outcomes.insert(object.value("port").toString(), object.value("outcome").toString());
    }
    return outcomes;
}

QMap<QString, QString> ledgerOutcomes(const QString& path) {
    QMap<QString, QString> outcomes;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "check");
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query("SELECT port, outcome FROM boards", db);
            while (query.next())
                outcomes.insert(query.value(0).toString(), query.value(1).toString());
        }
    }
    QSqlDatabase::removeDatabase("check");
    return outcomes;
}

QString tileOutcome(StationTile::State state) {
    switch (state) {
    case StationTile::State::Passed:
        return "success";
    case StationTile::State::Failed:
        return "failed";
    case StationTile::State::NotBooted:
        return "not-booted";
    case StationTile::State::Interrupted:
        return "interrupted";
    default:
        return "unfinished";
    }
}

QPushButton* startButton(const StationView& view) {
    for (QPushButton* button : view.findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("开始"))
            return button;
    }
    return nullptr;
}

// Start checks the settings and reads the image away from the window's thread: waits until
// the start is decided.
bool startAndSettle(StationView& view) {
    view.start();
    return QTest::qWaitFor([&] { return !view.isStarting(); }, kWaitMs);
}

// The spool's note for rows the ledger refused.
RecordNote spoolNotSent(const QList<SpoolRowRefused>& rows) {
    RecordNote note{RecordNote::Kind::SpoolNotSent, {}, "/var/spool.sqlite", 0, {}};
    note.refusedRows = rows;
    return note;
}

bool settled(const StationTile* tile) {
    return tile && tile->isSettled();
}
using State = StationTile::State;
using States = QList<StationTile::State>;
} // namespace

Q_DECLARE_METATYPE(StationTile::State)
Q_DECLARE_METATYPE(RecordNote)
Q_DECLARE_METATYPE(Translation::Choice)

class TestStationView : public QObject {
    Q_OBJECT

private slots:
    void init();
    void eightBoardsAsTheReportAndTheLedgerSay();
    void refusedStarts_data();
    void refusedStarts();
    void folderGoneBeforeTheStationStarts();
    void settingsKeepNoPassword();
    void longLabelsKeptWhole_data();
    void longLabelsKeptWhole();
    void sigtermStopsTheBoardsCleanly();
    void relativePathsFromTheSettingsFolder();
    void portListFollowsThePorts();
    void tileKeepsItsResult();
    void fitsTheLineScreens_data();
    void fitsTheLineScreens();
    void tileStates_data();
    void tileStates();
    void failureCauses_data();
    void failureCauses();
    void everyCauseHasItsWords();
    void busyPortIsTriedAgain();
    void ledgerDownThenBack();
    void stopWithFrozenLedger_data();
    void stopWithFrozenLedger();
    void tabOrderFollowsTheForm();
    void notesInTheWindowsLanguage_data();
    void notesInTheWindowsLanguage();
    void reportLineNotWrittenIsSaid();
    void clockStopsAtStop();
    void adapterShownWhenKnown();
    void startReadsTheImageAway();

private:
    QString writeSettings(const QString& station);
    std::vector<std::unique_ptr<ChipSim>> startChips(const QList<QStringList>& arguments,
                                                     const QString& folder);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_image;
};

void TestStationView::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_image = m_dir->filePath("firmware.img");
    QVERIFY(writeFile(m_image, randomImage(40 * 1024)));
    QVERIFY(QDir(m_dir->path()).mkdir("boards"));
}

QString TestStationView::writeSettings(const QString& station) {
    const QString path = m_dir->filePath("w800.ini");
    writeFile(
        path,
        QStringLiteral("[upload]\nUpgradeBaudRate=921600\n[station]\n%1").arg(station).toUtf8());
    return path;
}

std::vector<std::unique_ptr<ChipSim>>
TestStationView::startChips(const QList<QStringList>& arguments, const QString& folder) {
    std::vector<std::unique_ptr<ChipSim>> chips;
    for (const QStringList& chipArguments : arguments) {
        chips.push_back(std::make_unique<ChipSim>());
        // Each a board of its own: the records know a board by its MAC.
        const QString mac =
            QStringLiteral("28-6D-CD-00-00-%1").arg(chips.size(), 2, 10, QChar('0'));
        if (!chips.back()->start(chipArguments + QStringList{"--mac", mac}))
            return {};
        const QString link = QDir(folder).filePath(QStringLiteral("board%1").arg(chips.size()));
        if (!QFile::link(chips.back()->portName(), link))
            return {};
    }
    return chips;
}

// Six boards pass, one fails its transfer, one never shows its boot text; a ninth, unticked,
// is left alone. Locked settings are used as they are and the file is never touched.
void TestStationView::eightBoardsAsTheReportAndTheLedgerSay() {
    const QString boards = m_dir->filePath("boards");
    const QStringList passes{"--bootloader", "--boot-after-transfer"};
    const auto chips = startChips({passes,
                                   passes,
                                   passes,
                                   {"--bootloader", "--nak-forever", "1"},
                                   passes,
                                   {"--bootloader"},
                                   passes,
                                   passes,
                                   passes},
                                  boards);
    QCOMPARE(chips.size(), size_t(9));
    const QString report = m_dir->filePath("station.jsonl");
    const QString ledger = m_dir->filePath("ledger.sqlite");
    const QString settingsPath =
        writeSettings(QStringLiteral("Ports=%1/board*\nImage=%2\nExpectBoot=simulated firmware\n"
                                     "BootTimeout=3\nReport=%3\nLedger=sqlite:%4\nOperator=Ann\n"
                                     "Lot=L-42\nLocked=1\n")
                          .arg(boards, m_image, report, ledger));
    const QByteArray settingsBefore = readFile(settingsPath);

    auto settings = std::make_unique<SettingsFile>(settingsPath);
    auto view = std::make_unique<StationView>(*settings);
    auto* list = view->findChild<QListWidget*>();
    QCOMPARE(list->count(), 9);
    QVERIFY(!list->isEnabled()); // locked
    QVERIFY(view->findChild<QLineEdit*>()->isReadOnly());
    const QString leftAlone = QFileInfo(boards + "/board9").absoluteFilePath();
    QCOMPARE(list->item(8)->data(Qt::UserRole).toString(), leftAlone);
    list->item(8)->setCheckState(Qt::Unchecked);

    QVERIFY(startAndSettle(*view));
    QVERIFY2(view->isRunning(), qPrintable(view->status()->text()));
    QStringList ports;
    for (int board = 1; board <= 8; ++board)
        ports.append(
            QFileInfo(QStringLiteral("%1/board%2").arg(boards).arg(board)).absoluteFilePath());
    QVERIFY(QTest::qWaitFor(
        [&] {
            return std::all_of(ports.begin(), ports.end(),
                               [&](const QString& port) { return settled(view->tile(port)); });
        },
        kWaitMs));
    QCOMPARE(view->tile(leftAlone), nullptr);
    QCOMPARE(view->tile(ports[3])->state(), StationTile::State::Failed);
    QVERIFY(!view->tile(ports[3])->error().isEmpty());
    QCOMPARE(view->tile(ports[5])->state(), StationTile::State::NotBooted);
    QVERIFY2(view->tile(ports[5])->error().contains("not seen within 3 s"),
             qPrintable(view->tile(ports[5])->error()));
    QCOMPARE(view->tile(ports[0])->percent(), 100);
    QVERIFY2(view->counters()->text().startsWith(
                 QStringLiteral("已烧录 6 · 失败 2 · 一次通过率 75.0 % · 每小时块数：—")),
             qPrintable(view->counters()->text()));

    view->close();
    QVERIFY(!view->isRunning());
    QMap<QString, QString> tiles;
    for (const QString& port : ports)
        tiles.insert(port, tileOutcome(view->tile(port)->state()));
    QCOMPARE(reportOutcomes(report), tiles);
    QCOMPARE(ledgerOutcomes(ledger), tiles);
    QVERIFY(!chips[8]->events().join('\n').contains("image "));
    view.reset();
    settings.reset();
    QCOMPARE(readFile(settingsPath), settingsBefore);
}

void TestStationView::refusedStarts_data() {
    QTest::addColumn<QString>("station");
    QTest::addColumn<QString>("said");
    QTest::newRow("no image") << "Ports=%1/board*\n"
                              << "未选择固件";
    QTest::newRow("no ports") << "Image=%2\n"
                              << "未填写端口";
    QTest::newRow("image missing") << "Ports=%1/board*\nImage=%1/none.img\n"
                                   << "固件 %1/none.img 不存在";
    QTest::newRow("image is a folder") << "Ports=%1/board*\nImage=%1\n"
                                       << "固件 %1 是文件夹，不是文件";
    QTest::newRow("image empty") << "Ports=%1/board*\nImage=%3\n"
                                 << "固件 %3 是空文件";
    QTest::newRow("image a device") << "Ports=%1/board*\nImage=/dev/null\n"
                                    << "固件 /dev/null 不是普通文件";
    QTest::newRow("glob in a folder") << "Ports=%1/*/board*\nImage=%2\n"
                                      << "端口通配 %1/*/board*：通配符只能用在路径的最后一段";
    QTest::newRow("glob pattern unclosed") << "Ports=%1/board[\nImage=%2\n"
                                           << "端口通配 %1/board[ 中的 board[ 不是有效的通配";
    QTest::newRow("glob folder missing") << "Ports=%1/gone/board*\nImage=%2\n"
                                         << "端口通配 %1/gone/board*：文件夹 %1/gone 不存在";
    QTest::newRow("speed") << "Ports=%1/board*\nImage=%2\nUpgradeBaudRate=9600\n"
                           << "不支持升级波特率 9600；可选：2000000 1000000 921600 460800 115200";
    QTest::newRow("ledger scheme") << "Ports=%1/board*\nImage=%2\nLedger=mysql://host/db\n"
                                   << "不支持记录库地址的协议“mysql:”";
    QTest::newRow("ledger sqlite without a path") << "Ports=%1/board*\nImage=%2\nLedger=sqlite:\n"
                                                  << "记录库地址 sqlite: 缺少文件路径";
    QTest::newRow("ledger port")
        << "Ports=%1/board*\nImage=%2\nLedger=postgresql://db.example:99999/records\n"
        << "记录库地址无效：端口“99999”不是 1 到 65535 之间的数";
    QTest::newRow("ledger without a database")
        << "Ports=%1/board*\nImage=%2\nLedger=postgresql://db.example/\n"
        << "记录库地址无效：缺少数据库名";
    QTest::newRow("report cannot be opened") << "Ports=%1/board*\nImage=%2\nReport=%1\n"
                                             << "无法打开报告文件 %1：";
    QTest::newRow("report") << "Ports=%1/board*\nImage=%2\nReport=%1/no/such/folder/r.jsonl\n"
                            << "r.jsonl";
    QTest::newRow("ledger in a missing folder")
        << "Ports=%1/board*\nImage=%2\nLedger=sqlite:%1/no/such/folder/l.sqlite\n"
        << "%1/no/such/folder";
    QTest::newRow("ports match the ledger")
        << "Ports=%1/*\nImage=%2\nLedger=sqlite:%1/ledger.sqlite\n"
        << "端口“%1/*”包含记录库 %1/ledger.sqlite：它会被当作端口烧录";
    QTest::newRow("ports match the ledger's log")
        << "Ports=%1/*-wal\nImage=%2\nLedger=%1/ledger.sqlite\n"
        << "端口“%1/*-wal”包含记录库 %1/ledger.sqlite-wal";
    QTest::newRow("ports match the report") << "Ports=%1/*.jsonl\nImage=%2\nReport=%1/r.jsonl\n"
                                            << "端口“%1/*.jsonl”包含报告文件 %1/r.jsonl";
    QTest::newRow("every problem at once")
        << "Ports=%1/*/board*\nImage=%1/none.img\nUpgradeBaudRate=9600\n"
           "Report=%1/no/such/folder/r.jsonl\n"
        << "none.img|通配符只能用在路径的最后一段|9600|r.jsonl";
}

// Each refusal names what was wrong, starts nothing and leaves the view ready to start again.
void TestStationView::refusedStarts() {
    QFETCH(QString, station);
    QFETCH(QString, said);
    const QString boards = m_dir->filePath("boards");
    const QString empty = m_dir->filePath("empty.img");
    QVERIFY(writeFile(empty, QByteArray()));
    const QString settingsPath =
        writeSettings(station.replace("%1", boards).replace("%2", m_image).replace("%3", empty));
    SettingsFile settings(settingsPath);
    StationView view(settings);
    QVERIFY(startAndSettle(view));
    QVERIFY(!view.isRunning());
    for (const QString& part : said.replace("%1", boards).replace("%3", empty).split('|'))
        QVERIFY2(view.status()->text().contains(part), qPrintable(view.status()->text()));
    QVERIFY(startButton(view)->isEnabled());
    QVERIFY(!view.findChild<QLineEdit*>()->isReadOnly());
}

// The ports' folder gone between Start's check and the station's start (while the window's
// console let go of a port): the station's refusal is worded in the window's language too.
void TestStationView::folderGoneBeforeTheStationStarts() {
    const QString boards = m_dir->filePath("boards");
    SettingsFile settings(
        writeSettings(QStringLiteral("Ports=%1/board*\nImage=%2\n").arg(boards, m_image)));
    StationView view(settings);
    view.setConsoleRelease([&](const QSet<QString>&, std::function<void()> whenFree) {
        if (!QDir(boards).removeRecursively())
            return false;
        QTimer::singleShot(0, &view, whenFree);
        return true;
    });
    QVERIFY(startAndSettle(view));
    QVERIFY(!view.isRunning());
    QCOMPARE(view.status()->text(),
             QStringLiteral("无法开始：端口通配 %1/board*：文件夹 %1 不存在").arg(boards));
    QVERIFY(startButton(view)->isEnabled());
}

// A ledger password typed or read stays out of the file and the field; the [upload] speed is
// the default one, or the first-run one without it.
void TestStationView::settingsKeepNoPassword() {
    const QString settingsPath =
        writeSettings("Ledger=postgresql://line:s3cret@db.example/records\nErase=1\n");
    SettingsFile file(settingsPath);
    StationSettings settings = file.station();
    QCOMPARE(settings.upgradeBaudRate, QStringLiteral("921600"));
    QVERIFY(settings.erase);
    QCOMPARE(settings.ledger, QStringLiteral("postgresql://line:s3cret@db.example/records"));
    StationView view(file);
    QList<QLineEdit*> fields = view.findChildren<QLineEdit*>();
    for (const QLineEdit* field : fields)
        QVERIFY2(!field->text().contains("s3cret"), qPrintable(field->text()));
    view.close();
    QVERIFY(file.write());
    const QByteArray written = readFile(settingsPath);
    QVERIFY2(!written.contains("s3cret"), written);
    QVERIFY2(written.contains("Ledger = postgresql://line@db.example/records"), written);
    QVERIFY2(written.contains("UpgradeBaudRate = 921600"), written);

    // Without a speed anywhere, the first-run one.
    QVERIFY(writeFile(settingsPath, "[station]\nPorts = /dev/ttyUSB*\n"));
    const SettingsFile bare(settingsPath);
    QCOMPARE(bare.station().upgradeBaudRate, QStringLiteral("2000000"));
}

void TestStationView::longLabelsKeptWhole_data() {
    QTest::addColumn<QString>("key");
    QTest::newRow("operator") << "Operator";
    QTest::newRow("lot") << "Lot";
}

// A label longer than a line field holds by default comes back from the view whole.
void TestStationView::longLabelsKeptWhole() {
    QFETCH(QString, key);
    const QString value = QString(40000, QLatin1Char('o')) + QStringLiteral("-end");
    const QString settingsPath = writeSettings(key + '=' + value + '\n');
    SettingsFile file(settingsPath);
    StationView view(file);
    view.close();
    QVERIFY(file.write());
    QVERIFY(readFile(settingsPath).contains((key + " = " + value).toUtf8()));
}

// `tarnwell --station --start` flashes at once; SIGTERM interrupts the board mid-transfer,
// records it and ends the program normally, with nothing on standard output.
void TestStationView::sigtermStopsTheBoardsCleanly() {
    const QString boards = m_dir->filePath("boards");
    const auto chips = startChips({{"--bootloader", "--ack-jitter-ms", "200"}}, boards);
    QCOMPARE(chips.size(), size_t(1));
    const QString report = m_dir->filePath("station.jsonl");
    writeSettings(
        QStringLiteral("Ports=%1/board*\nImage=%2\nReport=%3\n").arg(boards, m_image, report));
    QProcess window;
    window.setWorkingDirectory(m_dir->path());
    window.start(QStringLiteral(TARNWELL_PATH), {"--station", "--start"});
    QVERIFY(chips[0]->waitForEvent("block 2", std::chrono::milliseconds(kWaitMs)));
    ::kill(pid_t(window.processId()), SIGTERM);
    QVERIFY(window.waitForFinished(kWaitMs));
    QCOMPARE(window.exitStatus(), QProcess::NormalExit);
    QCOMPARE(window.exitCode(), 0);
    QVERIFY(chips[0]->waitForEvent("cancelled", std::chrono::milliseconds(kWaitMs)));
    const auto outcomes = reportOutcomes(report);
    QCOMPARE(outcomes.values(), QStringList{"interrupted"});
    // The worker's diagnostic lines only with -v.
    QCOMPARE(window.readAllStandardOutput(), QByteArray());
}

// A kiosk started from another folder finds the ports, the image and the report beside w800.ini.
void TestStationView::relativePathsFromTheSettingsFolder() {
    const QString boards = m_dir->filePath("boards");
    const auto chips = startChips({{"--bootloader"}}, boards);
    QCOMPARE(chips.size(), size_t(1));
    const QString settingsPath =
        writeSettings("Ports=boards/board*\nImage=firmware.img\nReport=station.jsonl\n");
    QTemporaryDir elsewhere;
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    SettingsFile settings(settingsPath);
    StationView view(settings);
    QVERIFY(startAndSettle(view));
    QVERIFY(QDir::setCurrent(before));
    QVERIFY2(view.isRunning(), qPrintable(view.status()->text()));
    const QString port = QFileInfo(boards + "/board1").absoluteFilePath();
    QVERIFY(
        QTest::qWaitFor([&] { return view.tile(port) && view.tile(port)->isSettled(); }, kWaitMs));
    QCOMPARE(view.tile(port)->state(), StationTile::State::Passed);
    view.stop();
    QCOMPARE(reportOutcomes(m_dir->filePath("station.jsonl")).value(port), "success");
    QVERIFY(!QFile::exists(elsewhere.filePath("station.jsonl")));
}

// The list under the glob follows what is plugged in, before Start, while running and after
// Stop; it stays open to unticking while the boards run.
void TestStationView::portListFollowsThePorts() {
    const QString boards = m_dir->filePath("boards");
    SettingsFile settings(
        writeSettings(QStringLiteral("Ports=%1/board*\nImage=%2\n").arg(boards, m_image)));
    StationView view(settings);
    auto* list = view.findChild<QListWidget*>();
    QCOMPARE(list->count(), 0);
    const auto first = startChips({{"--bootloader"}}, boards);
    QVERIFY(QTest::qWaitFor([&] { return list->count() == 1; }, kWaitMs));
    QVERIFY(startAndSettle(view));
    QVERIFY2(view.isRunning(), qPrintable(view.status()->text()));
    QVERIFY(list->isEnabled());
    // A second board's port comes and goes while the boards run.
    ChipSim second;
    QVERIFY(second.start({"--bootloader"}));
    const QString link = QDir(boards).filePath("board2");
    QVERIFY(QFile::link(second.portName(), link));
    QVERIFY(QTest::qWaitFor([&] { return list->count() == 2; }, kWaitMs));
    QVERIFY(QFile::remove(link));
    QVERIFY(QTest::qWaitFor([&] { return list->count() == 1; }, kWaitMs));
    view.stop();
    QVERIFY(QFile::remove(QDir(boards).filePath("board1")));
    QVERIFY(QTest::qWaitFor([&] { return list->count() == 0; }, kWaitMs));
}

// A tile keeps its board's result when the board is taken away, until the next board arrives on
// its port; the details pane follows the tile it shows.
void TestStationView::tileKeepsItsResult() {
    const QDir folder(m_dir->filePath("kept"));
    QVERIFY(folder.mkpath(QStringLiteral(".")));
    const QString link = folder.filePath(QStringLiteral("board1"));
    ChipSim refusing;
    QVERIFY(refusing.start({"--bootloader", "--nak-forever", "1"}));
    QVERIFY(QFile::link(refusing.portName(), link));
    SettingsFile settings(
        writeSettings(QStringLiteral("Ports=%1/board*\nImage=%2\n").arg(folder.path(), m_image)));
    StationView view(settings);
    auto* list = view.findChild<QListWidget*>();
    QVERIFY(startAndSettle(view));
    const QString port = QFileInfo(link).absoluteFilePath();
    QVERIFY(
        QTest::qWaitFor([&] { return view.tile(port) && view.tile(port)->isSettled(); }, kWaitMs));
    StationTile* tile = view.tile(port);
    const StationTile::State failed = tile->state();
    QCOMPARE(failed, StationTile::State::Failed);
    QTest::mouseClick(tile, Qt::LeftButton);
    QCOMPARE(view.details()->toPlainText().section(u'\n', 0, 0), port + " · " + tile->stateText());

    QVERIFY(QFile::remove(link));
    QVERIFY(QTest::qWaitFor([&] { return list->count() == 0; }, kWaitMs));
    QCOMPARE(tile->state(), failed);

    ChipSim chip;
    QVERIFY(chip.start({"--bootloader"}));
    QVERIFY(QFile::link(chip.portName(), link));
    QVERIFY(QTest::qWaitFor([&] { return tile->state() == StationTile::State::Passed; }, kWaitMs));
    QCOMPARE(view.details()->toPlainText(), port + " · " + tile->stateText());
    view.stop();
}

// 1280x720 at scale 2 is 640x360 for the view; 1920x1080 at scale 1 shows sixteen boards.
// English's counters run longer than Chinese's.
void TestStationView::fitsTheLineScreens_data() {
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<int>("boards");
    QTest::addColumn<Translation::Choice>("language");
    for (const auto& [name, language] : {std::pair{"Chinese", Translation::Choice::Chinese},
                                         std::pair{"English", Translation::Choice::English}}) {
        QTest::addRow("1280x720 at scale 2, 8 boards, %s", name)
            << QSize(640, 360) << 8 << language;
        QTest::addRow("1920x1080 at scale 1, 16 boards, %s", name)
            << QSize(1920, 1080) << 16 << language;
    }
}

void TestStationView::fitsTheLineScreens() {
    QFETCH(QSize, screen);
    QFETCH(int, boards);
    QFETCH(Translation::Choice, language);
    const Translation translation(language, {});
    // Lines with no chip behind them, each a device of its own (one device under two names is
    // one port): each board waits for its bootloader in its tile.
    const QDir folder(m_dir->filePath("boards"));
    std::vector<std::unique_ptr<PtyPair>> lines;
    for (int board = 1; board <= boards; ++board) {
        lines.push_back(std::make_unique<PtyPair>());
        QVERIFY(lines.back()->isValid());
        QVERIFY(QFile::link(lines.back()->slavePath(),
                            folder.filePath(QStringLiteral("board%1").arg(board))));
    }
    SettingsFile settings(
        writeSettings(QStringLiteral("Ports=%1/board*\nImage=%2\n").arg(folder.path(), m_image)));
    StationView view(settings);
    QVERIFY2(view.minimumSizeHint().height() <= screen.height(),
             qPrintable(QString::number(view.minimumSizeHint().height())));
    view.resize(screen);
    view.show();
    QVERIFY(startAndSettle(view));
    QVERIFY2(view.isRunning(), qPrintable(view.status()->text()));
    QList<const StationTile*> tiles;
    for (int board = 1; board <= boards; ++board)
        tiles.append(view.tile(folder.filePath(QStringLiteral("board%1").arg(board))));
    QVERIFY(!tiles.contains(nullptr));
    QVERIFY(QTest::qWaitFor([&] {
        return std::all_of(tiles.begin(), tiles.end(),
                           [](const StationTile* tile) { return tile->isVisible(); });
    }));
    QVERIFY(view.height() <= screen.height());
    const auto* scroll = qobject_cast<const QScrollArea*>(
        tiles.first()->parentWidget()->parentWidget()->parentWidget());
    QVERIFY(scroll);
    QVERIFY(QTest::qWaitFor([&] { return scroll->verticalScrollBar()->maximum() == 0; }));
    for (const StationTile* tile : tiles)
        QVERIFY(tile->height() >= tile->minimumHeight());
    view.stop();
}

// Each board's tile goes through the states an operator must tell apart, and a board that did
// not pass says why in words first; a click opens the whole message.
void TestStationView::tileStates_data() {
    QTest::addColumn<QStringList>("chip");
    QTest::addColumn<States>("states");
    QTest::addColumn<QString>("cause");

    QTest::newRow("passes") << QStringList{"--bootloader", "--boot-after-transfer"}
                            << States{State::WaitingForBootloader, State::Flashing,
                                      State::WaitingForBoot, State::Passed}
                            << "";
    QTest::newRow("block refused every time")
        << QStringList{"--bootloader", "--nak-forever", "3"}
        << States{State::WaitingForBootloader, State::Flashing, State::Failed}
        << "传输被放弃：第 3 块多次被拒收";
    QTest::newRow("boot text not seen") << QStringList{"--bootloader"}
                                        << States{State::WaitingForBootloader, State::Flashing,
                                                  State::WaitingForBoot, State::NotBooted}
                                        << "2 秒内未见启动文字";
}

void TestStationView::tileStates() {
    QFETCH(QStringList, chip);
    QFETCH(QString, cause);
    const QString boards = m_dir->filePath("boards");
    const auto chips = startChips({chip}, boards);
    QCOMPARE(chips.size(), size_t(1));
    const QString settingsPath = writeSettings(
        QStringLiteral("Ports=%1/board*\nImage=%2\nExpectBoot=simulated firmware\nBootTimeout=2\n")
            .arg(boards, m_image));
    SettingsFile settings(settingsPath);
    StationView view(settings);
    QVERIFY(startAndSettle(view));
    QVERIFY2(view.isRunning(), qPrintable(view.status()->text()));
    StationTile* tile = view.tile(QFileInfo(boards + "/board1").absoluteFilePath());
    QVERIFY(tile);
    States seen;
    connect(tile, &StationTile::stateChanged, this, [&](State state) { seen.append(state); });
    QVERIFY(QTest::qWaitFor([&] { return tile->isSettled(); }, kWaitMs));
    QTEST(seen, "states");
    QCOMPARE(tile->cause(), cause);
    QVERIFY(cause.isEmpty() || !tile->error().isEmpty());

    QVERIFY(!view.details()->isVisible());
    view.show();
    QTest::mouseClick(tile, Qt::LeftButton);
    QVERIFY(view.details()->isVisible());
    QVERIFY(view.details()->toPlainText().contains(tile->stateText()));
    QVERIFY(view.details()->toPlainText().contains(tile->error().trimmed()));
    view.stop();
}

// The tile names the cause its report carries, not what the message happens to say; a report
// without one shows the first line of its message.
void TestStationView::failureCauses_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("cause");

    QTest::newRow("no bootloader") << "sync-timeout"
                                   << "Waiting for timeout.\r\n"
                                   << "引导程序无应答（60 秒）";
    QTest::newRow("transfer given up") << "transfer-refused"
                                       << "download \"/very/long/folder/firmware.img\" file fail!"
                                       << "传输被放弃：芯片多次拒收数据块";
    QTest::newRow("board removed") << "line-lost"
                                   << "Cannot read from serial port: gone"
                                   << "烧录中板子被拔出";
    // The words follow the cause even when the message reads like another one.
    QTest::newRow("cause over message") << "switch-failed"
                                        << "Waiting for timeout.\r\n"
                                        << "切换波特率后芯片无应答";
    QTest::newRow("port held by another program")
        << "port-busy"
        << "Cannot open serial port /dev/ttyUSB0: Permission denied"
        << "端口被另一个程序占用";
    QTest::newRow("not booted") << "not-booted"
                                << "\"ready\" not seen within 10 s; ..."
                                << "10 秒内未见启动文字";
    QTest::newRow("no cause: see the details")
        << ""
        << "Cannot read from serial port /dev/ttyUSB0: Input/output error\nmore detail"
        << "失败，原因未归类（点击查看详情）";
}

void TestStationView::failureCauses() {
    QFETCH(QString, code);
    QFETCH(QString, error);
    BoardReport report;
    report.outcome = BoardReport::Outcome::Failed;
    report.error = error;
    if (!code.isEmpty()) {
        report.cause = FailureCauses::fromCode(code);
        QVERIFY(report.cause);
    }
    QTEST(failureCause(report, BoardWaits{60s, 10s}), "cause");
}

// Every cause the records know has words of its own on the tile.
void TestStationView::everyCauseHasItsWords() {
    QSet<QString> seen;
    for (int value = int(FailureCause::RequestRefused); value <= int(FailureCause::Interrupted);
         ++value) {
        const auto cause = FailureCause(value);
        const QString words = causeWords(cause, BoardWaits{});
        QVERIFY2(!words.isEmpty(), qPrintable(FailureCauses::code(cause)));
        QVERIFY2(!seen.contains(words), qPrintable(words));
        seen.insert(words);
    }
    QCOMPARE(seen.size(), int(FailureCause::Interrupted) + 1);
}

// A port another program holds is no failed board: the tile says busy until the port is free,
// then the board is flashed and recorded once.
void TestStationView::busyPortIsTriedAgain() {
    const QString boards = m_dir->filePath("boards");
    const auto chips = startChips({{"--bootloader", "--boot-after-transfer"}}, boards);
    QCOMPARE(chips.size(), size_t(1));
    const QString port = QFileInfo(boards + "/board1").absoluteFilePath();
    QSerialPort holder(port);
    QVERIFY2(holder.open(QIODevice::ReadWrite), qPrintable(holder.errorString()));
    const QString report = m_dir->filePath("station.jsonl");
    SettingsFile settings(writeSettings(
        QStringLiteral("Ports=%1/board*\nImage=%2\nReport=%3\n").arg(boards, m_image, report)));
    StationView view(settings);
    QVERIFY(startAndSettle(view));
    QVERIFY2(view.isRunning(), qPrintable(view.status()->text()));
    StationTile* tile = view.tile(port);
    QVERIFY(tile);
    States seen;
    connect(tile, &StationTile::stateChanged, this, [&](State state) { seen.append(state); });
    QVERIFY(QTest::qWaitFor([&] { return seen.count(State::Busy) >= 2; }, kWaitMs));
    QVERIFY(!tile->isSettled());
    QVERIFY(!tile->error().isEmpty());
    QVERIFY2(view.counters()->text().startsWith(QStringLiteral("已烧录 0 · 失败 0 ·")),
             qPrintable(view.counters()->text()));
    QVERIFY(!QFileInfo(report).exists() || readFile(report).isEmpty());

    holder.close();
    QVERIFY(QTest::qWaitFor([&] { return tile->isSettled(); }, kWaitMs));
    QCOMPARE(tile->state(), State::Passed);
    QVERIFY(!seen.contains(State::Failed));
    view.stop();
    const QMap<QString, QString> outcomes = reportOutcomes(report);
    QCOMPARE(outcomes, (QMap<QString, QString>{{port, "success"}}));
    QCOMPARE(readFile(report).count('\n'), 1);
}

// A ledger that is only down takes nothing from the boards: the spool keeps the record, the
// status line says so, and the station sends it by itself once the server is back.
void TestStationView::ledgerDownThenBack() {
    if (PostgresCluster::serverBinaries().isEmpty())
        QSKIP("no PostgreSQL server under /usr/lib/postgresql/*/bin");
    PostgresCluster postgres;
    QVERIFY2(postgres.error().isEmpty(), qPrintable(postgres.error()));
    QVERIFY(postgres.createDatabase("line"));
    postgres.stop();
    const QString boards = m_dir->filePath("boards");
    const auto chips = startChips({{"--bootloader", "--boot-after-transfer"}}, boards);
    QCOMPARE(chips.size(), size_t(1));
    SettingsFile settings(writeSettings(QStringLiteral("Ports=%1/board*\nImage=%2\nLedger=%3\n")
                                            .arg(boards, m_image, postgres.url("line"))));
    StationView view(settings);
    QVERIFY(startAndSettle(view));
    QVERIFY2(view.isRunning(), qPrintable(view.status()->text()));
    const QString port = QFileInfo(boards + "/board1").absoluteFilePath();
    QVERIFY(QTest::qWaitFor([&] { return settled(view.tile(port)); }, kWaitMs));
    QCOMPARE(view.tile(port)->state(), State::Passed);
    QVERIFY(
        QTest::qWaitFor([&] { return view.status()->text().contains("1 条记录暂存在"); }, kWaitMs));
    QVERIFY2(view.status()->text().contains("会自动送出"), qPrintable(view.status()->text()));

    QVERIFY2(postgres.start(), qPrintable(postgres.error()));
    QVERIFY(QTest::qWaitFor(
        [&] { return view.status()->text() == QStringLiteral("暂存的记录已全部送入记录库。"); },
        kWaitMs));
    const QList<BoardRecord> attempts = Ledger(LedgerUrl::parse(postgres.url("line"))).attempts();
    QCOMPARE(attempts.size(), 1);
    QCOMPARE(attempts.first().port, port);
    view.stop();
    QCOMPARE(view.status()->text(), QStringLiteral("已停止。"));
}

void TestStationView::stopWithFrozenLedger_data() {
    QTest::addColumn<bool>("frozenAtStart");
    QTest::newRow("frozen before connecting") << true;
    QTest::newRow("frozen while connected") << false;
}

// Stop while a board is flashed and the ledger's server has gone silent (a relay stopped): the
// window waits for the ledger only a moment, the interrupted board's row is kept in the spool,
// and the status line says so.
void TestStationView::stopWithFrozenLedger() {
    QFETCH(bool, frozenAtStart);
    if (PostgresCluster::serverBinaries().isEmpty())
        QSKIP("no PostgreSQL server under /usr/lib/postgresql/*/bin");
    PostgresCluster postgres;
    QVERIFY2(postgres.error().isEmpty(), qPrintable(postgres.error()));
    QVERIFY(postgres.createDatabase("line"));
    const QString direct = postgres.url("line");
    const int serverPort = *LedgerUrl::parse(direct).port;
    FrozenRelay relay(serverPort);
    QVERIFY(relay.port() != 0);
    const QString relayed = QString(direct).replace(QStringLiteral(":%1/").arg(serverPort),
                                                    QStringLiteral(":%1/").arg(relay.port()));
    if (frozenAtStart)
        QVERIFY(relay.freeze());
    const QString boards = m_dir->filePath("boards");
    const auto chips = startChips({{"--bootloader", "--pace"}}, boards);
    QCOMPARE(chips.size(), size_t(1));
    // Long enough to be still on its way at Stop.
    const QString image = m_dir->filePath("large.img");
    QVERIFY(writeFile(image, randomImage(2 * 1024 * 1024)));
    SettingsFile settings(writeSettings(
        QStringLiteral("Ports=%1/board*\nImage=%2\nLedger=%3\n").arg(boards, image, relayed)));
    StationView view(settings);
    QVERIFY(startAndSettle(view));
    QVERIFY2(view.isRunning(), qPrintable(view.status()->text()));
    QTRY_VERIFY_WITH_TIMEOUT(chips[0]->events().contains("block 2"), kWaitMs);
    if (!frozenAtStart)
        QVERIFY(relay.freeze());

    QElapsedTimer clock;
    clock.start();
    view.stop();
    QVERIFY2(clock.elapsed() < kStopBoundMs, qPrintable(QString::number(clock.elapsed())));
    const QString port = QFileInfo(boards + "/board1").absoluteFilePath();
    QCOMPARE(view.tile(port)->state(), State::Interrupted);
    const QList<BoardRecord> spooled =
        Ledger(LedgerUrl::sqlite(m_dir->filePath("tarnwell-spool.sqlite"))).attempts();
    QCOMPARE(spooled.size(), 1);
    QCOMPARE(spooled.first().port, port);
    QCOMPARE(spooled.first().outcome, BoardOutcome::Interrupted);
    QVERIFY2(view.status()->text().contains(QStringLiteral("条记录只在暂存文件")),
             qPrintable(view.status()->text()));
}

void TestStationView::tabOrderFollowsTheForm() {
    SettingsFile settings(writeSettings(QString()));
    StationView view(settings);
    const QStringList expected{"image",       "chooseImage", "ports",    "portList",
                               "speed",       "erase",       "fallback", "expectBoot",
                               "bootTimeout", "ledger",      "report",   "operator",
                               "lot",         "start",       "stop",     "settings"};
    QWidget* widget = view.findChild<QWidget*>("image");
    QVERIFY(widget);
    QStringList walked{widget->objectName()};
    while (walked.size() < expected.size()) {
        widget = widget->nextInFocusChain();
        QVERIFY(widget != view.findChild<QWidget*>("image"));
        // The fields' own parts (a spin box's editor, a list's viewport) are no stops of their own.
        const QString name = widget->objectName();
        if ((widget->focusPolicy() & Qt::TabFocus) && !name.isEmpty() && !name.startsWith("qt_"))
            walked.append(name);
    }
    QCOMPARE(walked, expected);
}

void TestStationView::notesInTheWindowsLanguage_data() {
    using Kind = RecordNote::Kind;
    QTest::addColumn<RecordNote>("note");
    QTest::addColumn<QString>("said");
    // The server's and the system's own words are quoted as they came.
    const QString server = QStringLiteral("connection to server at \"127.0.0.1\", port 5999 "
                                          "failed: Connection refused");
    QTest::newRow("trace not whole")
        << RecordNote{Kind::TraceNotWhole, "/dev/ttyUSB0", {}, 0, "trace cut short"}
        << "/dev/ttyUSB0 的跟踪文件不完整：trace cut short";
    QTest::newRow("report line lost")
        << RecordNote{Kind::ReportLineLost, "/dev/ttyUSB0", "/var/run.jsonl", 0, "No space left"}
        << "/dev/ttyUSB0 的报告行未能写入 /var/run.jsonl：No space left";
    const QString ledger = QStringLiteral("postgresql://line@127.0.0.1:5999/records");
    QTest::newRow("report not opened")
        << RecordNote{Kind::ReportNotOpened, {}, "/var/run.jsonl", 0, "Permission denied"}
        << "无法打开报告文件 /var/run.jsonl：Permission denied";
    QTest::newRow("ledger not asked")
        << RecordNote{Kind::LedgerNotAsked, "286DCD010203", {}, 0, server, ledger}
        << "无法向记录库 " + ledger + " 查询 286DCD010203 是否已烧录，因此照常烧录：" + server;
    QTest::newRow("record spooled")
        << RecordNote{Kind::RecordSpooled, {}, "/var/spool.sqlite", 0, server, ledger}
        << "记录库 " + ledger +
               " 未收下这条记录，已暂存在 /var/spool.sqlite，记录库恢复后会自动送出。原因：" +
               server;
    QTest::newRow("record lost") << RecordNote{Kind::RecordLost, {},     "/var/spool.sqlite", 0,
                                               server,           ledger, "disk full"}
                                 << "这块板的记录丢失了：记录库 " + ledger + " 未收下（" + server +
                                        "），暂存文件 /var/spool.sqlite 也未收下（disk full）";
    // The guard's own reasons for not waiting are facts the view words itself.
    const StatementCut timedOut = StatementCut::timedOut(std::chrono::milliseconds(5000));
    QTest::newRow("record spooled, ledger timed out")
        << RecordNote{Kind::RecordSpooled,
                      {},
                      "/var/spool.sqlite",
                      0,
                      timedOut.text(),
                      ledger,
                      {},
                      timedOut}
        << "记录库 " + ledger +
               " 未收下这条记录，已暂存在 /var/spool.sqlite，记录库恢复后会自动送出。原因：记录库 "
               "5 秒内没有应答";
    const StatementCut stopped = StatementCut::stopped();
    QTest::newRow("ledger not asked, run stopped")
        << RecordNote{Kind::LedgerNotAsked, "286DCD010203", {}, 0,
                      stopped.text(),       ledger,         {}, stopped}
        << "无法向记录库 " + ledger +
               " 查询 286DCD010203 是否已烧录，因此照常烧录：记录库应答之前，运行已被停止";
    QTest::newRow("record lost, ledger timed out")
        << RecordNote{Kind::RecordLost, {},     "/var/spool.sqlite", 0,
                      timedOut.text(),  ledger, "disk full",         timedOut}
        << "这块板的记录丢失了：记录库 " + ledger +
               " 未收下（记录库 5 秒内没有应答），暂存文件 /var/spool.sqlite 也未收下（disk full）";
    QTest::newRow("spool not sent")
        << RecordNote{Kind::SpoolNotSent, {}, "/var/spool.sqlite", 0, server}
        << "暂存在 /var/spool.sqlite 的记录未能送出：" + server;
    // Each row the ledger refused is named by its board, its port and its start, with the
    // ledger's own words.
    const QDateTime started = QDateTime::fromString("2026-03-01T09:00:00.000Z", Qt::ISODateWithMs);
    const SpoolRowRefused known{"286DCD010203", "/dev/ttyUSB0", started, "station refused"};
    const SpoolRowRefused unknown{std::nullopt, "/dev/ttyUSB1", started.addSecs(60), "CHECK"};
    const QString knownSaid = "286DCD010203（端口 /dev/ttyUSB0，开始于 2026-03-01T09:00:00.000Z）"
                              "的记录仍留在暂存文件中：station refused";
    const QString unknownSaid = "一块板（端口 /dev/ttyUSB1，开始于 2026-03-01T09:01:00.000Z）"
                                "的记录仍留在暂存文件中：CHECK";
    QTest::newRow("spool row refused, with its MAC")
        << spoolNotSent({known}) << "暂存在 /var/spool.sqlite 的记录未能送出：" + knownSaid;
    QTest::newRow("spool row refused, without a MAC")
        << spoolNotSent({unknown}) << "暂存在 /var/spool.sqlite 的记录未能送出：" + unknownSaid;
    QTest::newRow("spool rows refused, two")
        << spoolNotSent({known, unknown})
        << "暂存在 /var/spool.sqlite 的记录未能送出：" + knownSaid + "；" + unknownSaid;
    QTest::newRow("spool sent") << RecordNote{Kind::SpoolSent, {}, "/var/spool.sqlite", 3, {}}
                                << "暂存在 /var/spool.sqlite 的 3 条记录已送入记录库。";
    QTest::newRow("spool for other ledgers")
        << RecordNote{Kind::SpoolForOtherLedgers, {}, {}, 2, {}}
        << "暂存文件中有 2 条记录属于另一个记录库；对那个记录库运行“tarnwell-cli ledger "
           "sync”可将其送出。";
    QTest::newRow("spool unreadable")
        << RecordNote{Kind::SpoolUnreadable, {}, "/var/spool.sqlite", 0, "disk I/O error"}
        << "无法读取暂存文件 /var/spool.sqlite：disk I/O error";
}

// What the records have to say reaches the view in the window's language.
void TestStationView::notesInTheWindowsLanguage() {
    QFETCH(RecordNote, note);
    QFETCH(QString, said);
    QCOMPARE(noteWords(note), said);
}

// A report line the disk refuses is said on the status line in the window's language, with the
// system's reason, and the board is flashed all the same.
void TestStationView::reportLineNotWrittenIsSaid() {
    const QString boards = m_dir->filePath("boards");
    const auto chips = startChips({{"--bootloader", "--boot-after-transfer"}}, boards);
    QCOMPARE(chips.size(), size_t(1));
    SettingsFile settings(writeSettings(
        QStringLiteral("Ports=%1/board*\nImage=%2\nReport=/dev/full\n").arg(boards, m_image)));
    StationView view(settings);
    QVERIFY(startAndSettle(view));
    QVERIFY2(view.isRunning(), qPrintable(view.status()->text()));
    const QString port = QFileInfo(boards + "/board1").absoluteFilePath();
    QVERIFY(QTest::qWaitFor([&] { return settled(view.tile(port)); }, kWaitMs));
    QCOMPARE(view.tile(port)->state(), State::Passed);
    QTRY_COMPARE(view.status()->text(),
                 port + QStringLiteral(" 的报告行未能写入 /dev/full：No space left on device"));
    view.stop();
    QVERIFY2(view.status()->text().startsWith(QStringLiteral("已停止。报告文件缺少部分记录")),
             qPrintable(view.status()->text()));
}

// The running clock shows the station's time and stands still from Stop on.
void TestStationView::clockStopsAtStop() {
    SettingsFile settings(writeSettings(
        QStringLiteral("Ports=%1/board*\nImage=%2\n").arg(m_dir->filePath("boards"), m_image)));
    StationView view(settings);
    qint64 now = 0;
    view.setClock([&now] { return now; });
    QVERIFY(startAndSettle(view));
    QVERIFY2(view.isRunning(), qPrintable(view.status()->text()));
    now = 65'000;
    QTRY_VERIFY2(view.counters()->text().endsWith(QStringLiteral("用时 0:01:05")),
                 qPrintable(view.counters()->text()));
    view.stop();
    const QString stopped = view.counters()->text();
    QVERIFY2(stopped.endsWith(QStringLiteral("用时 0:01:05")), qPrintable(stopped));
    now = 3'665'000;
    const auto* ticker = view.findChild<QTimer*>(QStringLiteral("clockTicker"));
    QVERIFY(ticker);
    QVERIFY(!ticker->isActive());
    QCOMPARE(view.counters()->text(), stopped);
}

// The adapter's name comes after the tile (looked up off the window's thread): the tile grows
// a line for it and never cuts it.
void TestStationView::adapterShownWhenKnown() {
    StationTile tile("/dev/ttyUSB0");
    const int bare = tile.minimumHeight();
    const auto shownAdapter = [&tile] {
        for (const QLabel* label : tile.findChildren<QLabel*>()) {
            if (!label->isHidden() && label->text() == QStringLiteral("FT232R USB UART"))
                return true;
        }
        return false;
    };
    QVERIFY(!shownAdapter());
    tile.showAdapter(QStringLiteral("FT232R USB UART"));
    QVERIFY(shownAdapter());
    QVERIFY2(tile.minimumHeight() > bare, qPrintable(QString::number(tile.minimumHeight())));
}

// Start returns before the image is read: the view is starting, a second Start does nothing,
// and the boards run once the check comes back.
void TestStationView::startReadsTheImageAway() {
    SettingsFile settings(writeSettings(
        QStringLiteral("Ports=%1/board*\nImage=%2\n").arg(m_dir->filePath("boards"), m_image)));
    StationView view(settings);
    view.start();
    QVERIFY(view.isStarting());
    QVERIFY(!view.isRunning());
    QVERIFY(!startButton(view)->isEnabled());
    view.start();
    QTRY_VERIFY2(view.isRunning(), qPrintable(view.status()->text()));
    QVERIFY(!view.isStarting());
    view.stop();
    QVERIFY(startButton(view)->isEnabled());
}

QTEST_MAIN(TestStationView)
#include "tst_stationview.moc"
