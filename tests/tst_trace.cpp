// The recorder of a board's line: the trace's event lines on a short transfer, the image to be
// found in its blocks, the summary of a failed one, and the folder that keeps failed boards.
#include "ChipSim.h"
#include "CliRun.h"
#include "TestFiles.h"
#include "link/TraceSummary.h"
#include "values/Xmodem.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace std::chrono_literals;

namespace {
// Length of a whole block on the line: three header bytes (start byte, number, its complement),
// 1024 data bytes and a two-byte CRC. It tells full blocks from the other writes in a trace.
constexpr qsizetype kBlock = Xmodem::crcBlockSize(Xmodem::LongBlockData);

// One line of a trace. `data` is the text after the kind, still undecoded: hex digits for ">" and
// "<", plain text for kinds such as "baud" and "note", empty when the line has nothing more.
struct Event {
    double at;
    QString kind;
    QByteArray data;
};

// A line that does not fit the format ends the reading, and a single event at -1 with that line as
// its kind replaces all read so far. Callers check the first event's time to see this. Empty
// lines, such as the one after the last newline, are skipped.
QList<Event> readTrace(const QString& path) {
    static const QRegularExpression format(
        R"(^(\d+\.\d{6}) (>|<|baud|rts|open|close|note|end)(?: (.+))?$)");
    QList<Event> events;
    for (const QByteArray& line : readFile(path).split('\n')) {
        if (line.isEmpty())
            continue;
        // The pattern is anchored at both ends and wants exactly six decimals, so "0.5 open" is
        // refused while "0.500000 open" passes.
        const QRegularExpressionMatch match = format.match(QString::fromUtf8(line));
        if (!match.hasMatch())
            return {{-1, QString::fromUtf8(line), {}}};
        events.append(
            {match.captured(1).toDouble(), match.captured(2), match.captured(3).toUtf8()});
    }
    return events;
}

// The image as the XMODEM blocks in the trace carry it, padding and all.
QByteArray imageInBlocks(const QList<Event>& events) {
    QByteArray image;
    // Blocks are joined in the order they were sent, without a look at their numbers: a block sent
    // twice would be in the result twice. The size is compared before the first byte is read, as
    // the decoded data may be empty.
    for (const Event& event : events) {
        const QByteArray bytes = QByteArray::fromHex(event.data);
        if (event.kind == ">" && bytes.size() == kBlock && bytes.at(0) == Xmodem::Stx)
            image += bytes.mid(3, 1024);
    }
    return image;
}
} // namespace

// Runs the command line program against a simulated chip or on traces written by hand, and checks
// its exit code, its output and the files it leaves. Qt Test calls initTestCase() first, then the
// tests in the order of their declaration, each once per row of its _data() function. They share
// one temporary folder and one image, which stay as initTestCase() made them; the trace files in
// the folder have names of their own for each test.
class TestTrace : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void shortTransfer();
    void summaryOfFailedTransfer();
    void summaryRefusesWhatIsNoTrace_data();
    void summaryRefusesWhatIsNoTrace();
    void summaryOfWrittenTrace_data();
    void summaryOfWrittenTrace();
    void traceNotWritten_data();
    void traceNotWritten();
    void folderKeepsFailedBoards_data();
    void folderKeepsFailedBoards();
    void summaryOutputUnwritable_data();
    void summaryOutputUnwritable();

private:
    CliRun flash(const ChipSim& chip, const QStringList& options);

    // Removed with its contents when the test object is destroyed.
    QTemporaryDir m_dir;
    QString m_imagePath;
    QByteArray m_image;
};

void TestTrace::initTestCase() {
    QVERIFY(m_dir.isValid());
    // 3172 bytes: three full blocks and 100 bytes over, so the fourth block needs 924 bytes of
    // padding and the tests cover a partly filled one.
    m_image = randomImage(3 * 1024 + 100);
    m_imagePath = m_dir.filePath("firmware.img");
    QVERIFY(writeFile(m_imagePath, m_image));
}

void TestTrace::summaryOutputUnwritable_data() {
    QTest::addColumn<DeadOutput>("output");
    QTest::addColumn<QByteArray>("reason");
    QTest::newRow("full disk") << DeadOutput::FullDisk << QByteArray("No space left");
    QTest::newRow("reader gone") << DeadOutput::ReaderGone << QByteArray("Broken pipe");
}

// A summary that could not be printed is no success.
void TestTrace::summaryOutputUnwritable() {
    QFETCH(DeadOutput, output);
    QFETCH(QByteArray, reason);
    const QString path = m_dir.filePath("printed.trace");
    // The trace is well formed, so the exit code of 1 has to come from the output that cannot be
    // written. It has no end line, which alone does not make a summary fail.
    QVERIFY(writeFile(path, "0.000001 open\n0.500000 note Write flash\n1.000000 close\n"));
    const CliRun run = runCliInto(output, {"trace", "summary", path});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains("standard output: " + reason), run.err);
}

// Flashes the shared image to the simulated chip and returns when the program has ended, with 30 s
// as the limit. `options` go before the image path, which stays the last argument.
CliRun TestTrace::flash(const ChipSim& chip, const QStringList& options) {
    return runCli(QStringList{"flash", "-p", chip.portName(), "--sync-timeout", "5", "--no-reset"} +
                      options + QStringList{m_imagePath},
                  30s);
}

void TestTrace::shortTransfer() {
    ChipSim chip;
    QVERIFY2(chip.start({"--bootloader"}), qPrintable(chip.errorString()));
    const QString trace = m_dir.filePath("short.trace");
    const CliRun run = flash(chip, {"--trace", trace});
    QVERIFY2(run.exitCode == 0, run.out + run.err);

    const QList<Event> events = readTrace(trace);
    QVERIFY(!events.isEmpty());
    // readTrace() reports a malformed line with a negative time; the line itself is then in the
    // kind.
    QVERIFY2(events.first().at >= 0, qPrintable("not an event: " + events.first().kind));
    QStringList kinds;
    // Times may be equal but must not go back from one event to the next.
    for (qsizetype i = 0; i < events.size(); ++i) {
        kinds << events[i].kind;
        if (i > 0)
            QVERIFY(events[i].at >= events[i - 1].at);
    }
    // The line at the bootloader's speed, opened, then again at the upgrade speed.
    QCOMPARE(kinds.mid(0, 2), (QStringList{"baud", "open"}));
    QCOMPARE(events.first().data, QByteArray("115200"));
    QVERIFY(kinds.contains("close"));
    QVERIFY(kinds.contains("end"));
    // The change of speed is looked for anywhere, since its place depends on how many events the
    // connection took before it.
    QVERIFY(std::any_of(events.cbegin(), events.cend(), [](const Event& event) {
        return event.kind == "baud" && event.data == "2000000";
    }));
    QVERIFY(std::any_of(events.cbegin(), events.cend(), [](const Event& event) {
        return event.kind == "note" && event.data == "Try 2000000 baud download file ...";
    }));
    // The ready signal is read a byte at a time: its 'C's are in the bytes received together.
    QByteArray received;
    // Joined before the search, because a "CCC" can be spread over three events of "43" each.
    for (const Event& event : events) {
        if (event.kind == "<")
            received += QByteArray::fromHex(event.data);
    }
    QVERIFY(received.contains("CCC"));
    const QByteArray carried = imageInBlocks(events);
    // 3172 bytes fill four blocks, 4096 bytes. The exact size also shows that no block was sent
    // twice or left out.
    QCOMPARE(carried.size(), 4 * 1024);
    // Only the start is compared: the last 924 bytes are padding.
    QVERIFY(carried.startsWith(m_image));
}

// Block 2 is refused on every try: the transfer gives up with it.
void TestTrace::summaryOfFailedTransfer() {
    ChipSim chip;
    QVERIFY2(chip.start({"--bootloader", "--nak-forever", "2"}), qPrintable(chip.errorString()));
    const QString trace = m_dir.filePath("failed.trace");
    QCOMPARE(flash(chip, {"--trace", trace}).exitCode, 1);

    const CliRun summary = runCli({"trace", "summary", trace});
    QVERIFY2(summary.exitCode == 0, summary.err);
    const QString text = QString::fromUtf8(summary.out);
    // Reads the count from a line such as "retries: 3". The multiline option lets ^ and $ match at
    // each line of the summary. A label that is not there gives 0, so the checks below fail on it.
    const auto number = [&](const QString& label) {
        const QRegularExpression line("^" + label + R"(: (\d+)$)",
                                      QRegularExpression::MultilineOption);
        return line.match(text).captured(1).toInt();
    };
    // Blocks are counted once however often they are sent: block 1 and the refused block 2.
    QCOMPARE(number("blocks"), 2);
    const int retries = number("retries");
    QVERIFY2(retries > 0, qPrintable(text));
    // Each repeat here answers a NAK, but the last NAK before giving up need not be followed by a
    // repeat, so the two counts may differ.
    QVERIFY2(number("NAKs") >= retries, qPrintable(text));
    // A failed transfer still ends its trace properly; only the transfer went wrong, not the
    // recording.
    QVERIFY2(!text.contains("cut off"), qPrintable(text));
    // The first pattern runs over two lines, to tie the first step to the heading right above it.
    const QStringList lines{
        R"(^steps:\n  \d+\.\d{6} Wait for a chip)",
        R"(^longest silence: \d+\.\d{6} s from \d+\.\d{6}$)",
        R"(^ended at \d+\.\d{6} s, last step: download ".+" file fail!, last block: 2$)",
    };
    for (const QString& line : lines)
        QVERIFY2(text.contains(QRegularExpression(line, QRegularExpression::MultilineOption)),
                 qPrintable(line + " not in:\n" + text));
}

void TestTrace::summaryRefusesWhatIsNoTrace_data() {
    QTest::addColumn<QByteArray>("content"); // none: no file
    QTest::addColumn<QByteArray>("reason");

    QTest::newRow("missing") << QByteArray() << QByteArray("Cannot read the trace file");
    QTest::newRow("console text") << QByteArray("0.000001 open\nboot ok\n")
                                  << QByteArray("line 2 is not a trace event: boot ok");
    QTest::newRow("unknown kind") << QByteArray("0.5 beep 07\n")
                                  << QByteArray("line 1 is not a trace event");
    // Both lines are well formed by themselves; the second is refused because 1.0 comes after 2.0.
    QTest::newRow("time going back") << QByteArray("2.000000 open\n1.000000 close\n")
                                     << QByteArray("line 2 is not a trace event");
    QTest::newRow("invalid hex") << QByteArray("0.1 open\n0.2 > 02zz\n")
                                 << QByteArray(
                                        "line 2 is not a trace event: 0.2 > 02zz (invalid hex)");
    // Three digits are one byte and a half, so they cannot be whole bytes although each digit is
    // valid.
    QTest::newRow("odd hex digits")
        << QByteArray("0.1 < 434\n")
        << QByteArray("line 1 is not a trace event: 0.1 < 434 (invalid hex)");
    // "nan" can be parsed as a floating-point number, and it compares false with every other, so a
    // plain "less than the time before" would not catch it.
    QTest::newRow("time not a number")
        << QByteArray("0.1 open\nnan close\n")
        << QByteArray("line 2 is not a trace event: nan close (invalid time)");
    QTest::newRow("negative time")
        << QByteArray("-1 open\n")
        << QByteArray("line 1 is not a trace event: -1 open (invalid time)");
    // The doubled backslash is one backslash in the expected message: the escape byte has to
    // appear as the four characters \x1b.
    QTest::newRow("control bytes quoted escaped")
        << QByteArray("0.1 \x1b]0;owned\x07 beep\n")
        << QByteArray("line 1 is not a trace event: 0.1 \\x1b]0;owned\\x07 beep (unknown kind)");
    // Ten bytes over the longest line allowed, with no newline to end it.
    QTest::newRow("endless line") << QByteArray(TraceSummary::kMaxLine + 10, '0')
                                  << QByteArray("line 1 is not a trace event");
}

void TestTrace::summaryRefusesWhatIsNoTrace() {
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, reason);
    // Named after the row, so the "missing" row does not find a file that another row wrote.
    const QString path = m_dir.filePath(QString("%1.trace").arg(QTest::currentDataTag()));
    if (!content.isEmpty())
        QVERIFY(writeFile(path, content));
    const CliRun run = runCli({"trace", "summary", path});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(reason), run.err);
    QVERIFY(run.out.isEmpty());
    // A message is no way for a file's bytes to reach the terminal.
    QVERIFY2(std::none_of(run.err.cbegin(), run.err.cend(),
                          [](char c) { return c != '\n' && uchar(c) < 0x20; }),
             run.err);
}

namespace {
// `count` XMODEM-1K blocks sent as the recorder writes them, numbered from `first`, a
// millisecond apart from `start` seconds on.
QByteArray sentBlocks(int first, int count, double start = 0) {
    // The two CRC bytes are filled with 'x' like the data, so these blocks serve only tests that
    // do not depend on a right checksum.
    QByteArray lines;
    for (int i = 0; i < count; ++i) {
        // The number on the line has 8 bits and wraps: block 255 is followed by 0, and block 300
        // carries 44.
        const auto number = char((first + i) % 256);
        const QByteArray block =
            QByteArray(1, Xmodem::Stx) + number + char(~number) + QByteArray(1024 + 2, 'x');
        // The first block is a millisecond after `start`, so 300 blocks from 0 end at 0.300000,
        // before the end line at 1.000000 that the rows add.
        lines += QByteArray::number(start + 0.001 * (i + 1), 'f', 6) + " > " + block.toHex() + '\n';
    }
    return lines;
}
} // namespace

void TestTrace::summaryOfWrittenTrace_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("lines"); // patterns of whole lines in the summary
    QTest::addColumn<QString>("absent");

    // Has no end line on purpose; each row adds the ending it is about.
    const QByteArray steps("0.100000 open\n0.200000 note Write flash\n");
    QTest::newRow("whole") << steps + "0.300000 end\n"
                           << QStringList{"  0.200000 Write flash", "ended at 0.300000 s, .*"}
                           << "cut off";
    // The absent text keeps the two ways of being cut off apart: a last line that is complete must
    // not be reported as broken off, and the next row checks the reverse.
    QTest::newRow("no end line") << steps << QStringList{"cut off: the file has no end line"}
                                 << "middle";
    QTest::newRow("stopped mid-line")
        << steps + "0.300000 > 0102"
        << QStringList{"cut off: the file stops in the middle of a line"} << "no end line";
    // The step from 255 to 0 must be taken neither as a repeat nor as a new transfer, so the last
    // block is 300 and not 44.
    QTest::newRow("blocks past 255")
        << sentBlocks(1, 300) + "1.000000 end\n"
        << QStringList{"blocks: 300", "retries: 0", ".*, last block: 300"} << "cut off";
    // Block 1 after block 3 starts the numbering again: the blocks add up to 3 + 2 = 5, while the
    // last block is 2 of the second transfer.
    QTest::newRow("a transfer begun anew")
        << sentBlocks(1, 3) + sentBlocks(1, 2, 0.5) + "1.000000 end\n"
        << QStringList{"blocks: 5", ".*, last block: 2"} << "cut off";
    // The pattern is escaped twice, for C++ and for the regular expression, and matches the plain
    // text \x1b[2Jgone. The raw escape byte must not be in the output.
    QTest::newRow("control bytes of a step")
        << QByteArray("0.100000 note \x1b[2Jgone\n0.200000 end\n")
        << QStringList{"  0.100000 \\\\x1b\\[2Jgone"} << "\x1b";
}

// What the summary says of traces written by hand, the counts past the 8-bit block number and
// a file cut off included.
void TestTrace::summaryOfWrittenTrace() {
    QFETCH(QByteArray, content);
    QFETCH(QStringList, lines);
    QFETCH(QString, absent);
    const QString path = m_dir.filePath("written.trace");
    QVERIFY(writeFile(path, content));
    const CliRun run = runCli({"trace", "summary", path});
    QVERIFY2(run.exitCode == 0, run.err);
    const QString text = QString::fromUtf8(run.out);
    // Each pattern has to match a whole line, so "blocks: 5" is not satisfied by "blocks: 50".
    for (const QString& line : lines)
        QVERIFY2(text.contains(
                     QRegularExpression("^" + line + "$", QRegularExpression::MultilineOption)),
                 qPrintable(line + " not in:\n" + text));
    QVERIFY2(!text.contains(absent), qPrintable(text));
}

void TestTrace::traceNotWritten_data() {
    QTest::addColumn<QString>("trace"); // in the test's folder, made for this row
    QTest::addColumn<bool>("removeFolder");
    QTest::addColumn<QByteArray>("reason");
    // On Linux this device accepts being opened and fails each write with "No space left on
    // device".
    QTest::newRow("full disk") << "/dev/full" << false
                               << QByteArray("Cannot write the trace file /dev/full: ");
    QTest::newRow("folder removed meanwhile")
        << "gone/board.trace" << true << QByteArray("was removed while it was written");
}

// A trace asked for and lost is said, and the run is no success; the board is flashed all the
// same, and its result stays what it did.
void TestTrace::traceNotWritten() {
    QFETCH(QString, trace);
    QFETCH(bool, removeFolder);
    QFETCH(QByteArray, reason);
    QDir folder(m_dir.filePath("gone"));
    // Creates the folder itself. It has to exist when the program starts, so that its loss comes
    // during the run.
    QVERIFY(folder.mkpath("."));
    const QString path = trace.startsWith('/') ? trace : m_dir.filePath(trace);
    const QString received = m_dir.filePath("traced.img");
    ChipSim chip;
    // The answers come slowly enough for the folder to go during the transfer.
    QVERIFY(chip.start(
        {"--bootloader", "--image-out", received, "--ack-jitter-ms", "300", "--seed", "7"}));
    // Started directly and not through flash(), which returns only after the program has ended:
    // the folder has to be removed while the transfer runs.
    QProcess flashing;
    flashing.start(QStringLiteral(CLI_PATH), {"flash", "-p", chip.portName(), "--sync-timeout", "5",
                                              "--no-reset", "--trace", path, m_imagePath});
    if (removeFolder) {
        // By block 1 the transfer is under way, with three more blocks to come. On Linux an open
        // file can still be written after its folder is deleted, so failing writes alone would not
        // reveal the loss.
        QVERIFY(chip.waitForEvent("block 1", 10s));
        QVERIFY(folder.removeRecursively());
    }
    QVERIFY(flashing.waitForFinished(30000));
    QVERIFY2(flashing.readAllStandardOutput().isEmpty(), "the flash has no answer to print");
    const QByteArray err = flashing.readAllStandardError();
    QCOMPARE(flashing.exitCode(), 1);
    QVERIFY2(err.contains(reason), err);
    // The same error output carries the lost trace and the board's own success; neither may hide
    // the other.
    QVERIFY2(err.contains("file success!"), err);
    // Unlike the blocks in a trace, the image the chip received is compared exactly, without
    // padding.
    QCOMPARE(readFile(received), m_image);
}

void TestTrace::folderKeepsFailedBoards_data() {
    QTest::addColumn<QStringList>("chipOptions");
    QTest::addColumn<QStringList>("traceOptions");
    QTest::addColumn<bool>("kept");

    QTest::newRow("failed") << QStringList{"--nak-forever", "1"} << QStringList{} << true;
    QTest::newRow("passed") << QStringList{} << QStringList{} << false;
    QTest::newRow("passed, all kept") << QStringList{} << QStringList{"--trace-all"} << true;
}

void TestTrace::folderKeepsFailedBoards() {
    QFETCH(QStringList, chipOptions);
    QFETCH(QStringList, traceOptions);
    QFETCH(bool, kept);
    // A folder for this row alone, so the files counted below come from this one run.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    ChipSim chip;
    QVERIFY2(chip.start(QStringList{"--bootloader"} + chipOptions), qPrintable(chip.errorString()));
    const CliRun run = flash(chip, QStringList{"--trace-dir", folder.path()} + traceOptions);
    // Only the failing row gives the chip options, so their presence tells which exit code to
    // expect.
    QVERIFY2(run.exitCode == (chipOptions.isEmpty() ? 0 : 1), run.out + run.err);
    const QStringList files = QDir(folder.path()).entryList(QDir::Files);
    QCOMPARE(files.size(), kept ? 1 : 0);
    if (!kept)
        return;
    // Makes the port fit for a file name: "/dev/pts/3" becomes "pts_3". The pattern below also
    // accepts an underscore in front, and escapes the name because it may contain characters
    // special to a regular expression.
    QString port = chip.portName();
    port.remove(QRegularExpression("^/dev/")).replace('/', '_');
    QVERIFY2(QRegularExpression("^_?" + QRegularExpression::escape(port) +
                                R"(-\d{8}-\d{6}-\d{3}\.trace$)")
                 .match(files.first())
                 .hasMatch(),
             qPrintable(files.first()));
    QVERIFY(!readTrace(QDir(folder.path()).filePath(files.first())).isEmpty());
}

// Gives the tests an event loop without a GUI, so no display is needed. The moc file is included
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestTrace)
#include "tst_trace.moc"
