// Console flood: console text as fast as a pty carries it, rendered in the window offscreen.
// Three feeds: the simulated chip's flood of 4 MiB of lines, one 4 MiB line without a line feed,
// and 100 MB of mixed text (short and long lines, Chinese, tabs, lines of 10,000 characters).
// For each: characters per second, the longest stall of the GUI event loop while text arrives
// (and how much of it was the window thread's own work, the rest being the machine's load),
// the peak resident memory, and the stalls of saving and clearing the log at the end.
// Goals: at least 400,000 characters per second (2,000,000 baud needs 200,000), stalls under
// 100 ms while text arrives and under 250 ms for save and clear, peak RSS under 400 MB.
#include "ChipSim.h"
#include "FakePortWindow.h"
#include "PtyPair.h"
#include "StallMeter.h"
#include "console/LogFileWriter.h"
#include "ui_MainWindow.h"
#include "window/DeskWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <functional>
#include <random>
#include <thread>

using namespace std::chrono_literals;

namespace {
constexpr qint64 kMiB = 1024 * 1024;

// A figure of /proc/self/status in MB; VmHWM is the peak resident size.
long statusMb(const QByteArray& key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').first().toLong() / 1024;
    }
    return -1;
}

// Starts the peak resident size afresh, so that each feed reports its own.
void resetPeakRss() {
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

// Text of the mixed feed, made in pieces so that 100 MB never sit in memory at once.
class MixedText {
public:
    QByteArray next(qsizetype size) {
        QByteArray piece;
        while (piece.size() < size)
            piece += line();
        return piece;
    }

private:
    QByteArray line() {
        switch (m_random() % 8) {
        case 0:
            return "中文日志：温度 " + QByteArray::number(int(m_random() % 100)) + " 度\r\n";
        case 1:
            return "\tcolumn\t" + QByteArray::number(quint32(m_random())) + "\tend\n";
        case 2:
            return QByteArray(int(200 + m_random() % 1800), 'w') + "\r\n";
        case 3:
            return m_random() % 20 == 0 ? QByteArray(10000, 'L') + "\n" : QByteArray("\n");
        default:
            return "[" + QByteArray::number(++m_count) + "] wifi: scan done, 7 networks found\r\n";
        }
    }

    std::mt19937 m_random{800};
    qint64 m_count = 0;
};

// Writes a feed into the pty's master from a thread of its own, as a chip would.
class PtyFeed {
public:
    PtyFeed(qint64 bytes, std::function<QByteArray(qsizetype)> source)
        : m_bytes(bytes)
        , m_source(std::move(source)) {}
    ~PtyFeed() {
        if (m_thread.joinable())
            m_thread.join();
    }
    QString portName() const { return m_pty.slavePath(); }
    void start() {
        m_thread = std::thread([this] {
            for (qint64 sent = 0; sent < m_bytes;) {
                const QByteArray piece = m_source(std::min<qint64>(64 * 1024, m_bytes - sent));
                m_pty.write(piece);
                sent += piece.size();
            }
            m_done = true;
        });
    }
    bool done() const { return m_done; }

private:
    PtyPair m_pty;
    qint64 m_bytes;
    std::function<QByteArray(qsizetype)> m_source;
    std::thread m_thread;
    std::atomic<bool> m_done{false};
};

struct Feed {
    QString portName;
    std::function<void()> start;
    std::function<bool()> done;
};

// Runs one feed through a fresh window and prints its figures.
void measure(const char* name, const Feed& feed) {
    QFile::remove(QStringLiteral("w800.ini")); // else the last feed's port is restored and opened
    const auto ownedWindow = makeWindow(QStringList{feed.portName});
    DeskWindow& window = *ownedWindow;
    window.show();
    window.form()->pushButton_open->click();
    QCoreApplication::processEvents();
    resetPeakRss();

    QElapsedTimer clock;
    clock.start();
    qint64 characters = 0, firstMs = -1, lastMs = 0;
    QObject::connect(window.worker(), &SerialWorker::consoleRead, &window,
                     [&](const QByteArray& bytes) {
                         characters += bytes.size();
                         lastMs = clock.elapsed();
                         if (firstMs < 0)
                             firstMs = lastMs;
                     });
    StallMeter stalls(1ms);
    feed.start();
    qint64 feedEndMs = -1;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (feedEndMs < 0 && feed.done())
            feedEndMs = clock.elapsed();
        if ((feed.done() && clock.elapsed() - lastMs > 1000) || clock.elapsed() > 600000)
            QCoreApplication::exit();
    });
    watch.start(10);
    QCoreApplication::exec();
    const qint64 arrivalStall = stalls.longestMs();
    const qint64 arrivalStallEndMs = stalls.longestEndMs();
    const double arrivalStallCpuMs = stalls.longestCpuMs();
    const double busiestMs = stalls.busiestMs();
    const long peakRss = statusMb("VmHWM");

    QTemporaryDir dir;
    bool saved = false;
    QObject::connect(window.findChild<LogFileWriter*>(), &LogFileWriter::finished, &window,
                     [&] { saved = true; });
    stalls.reset();
    window.saveLogTo(dir.filePath(QStringLiteral("saved.txt")));
    while (!saved)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 saveStall = stalls.longestMs();
    const long rssBeforeClear = statusMb("VmRSS");
    stalls.reset();
    window.clearLog();
    QCoreApplication::processEvents();
    const qint64 clearStall = stalls.longestMs();

    const double seconds = double(lastMs - firstMs) / 1000;
    std::printf("%s\n", name);
    std::printf("  %lld bytes in %.2f s: %.0f bytes/s\n", static_cast<long long>(characters),
                seconds, seconds > 0 ? double(characters) / seconds : 0.0);
    std::printf("  longest stall while text arrives: %lld ms, ending %.2f s after the start\n",
                static_cast<long long>(arrivalStall), double(arrivalStallEndMs) / 1000);
    // The rest of a stall the window's thread waited for a core: the machine's load, not its work.
    std::printf(
        "  of it the window's own work: %.0f ms; the most work between two ticks: %.0f ms\n",
        arrivalStallCpuMs, busiestMs);
    // Text the line brings faster than the window shows it waits in the worker, in memory.
    std::printf("  the feed ended at %.2f s, the last text was shown at %.2f s\n",
                double(feedEndMs) / 1000, double(lastMs) / 1000);
    std::printf("  peak RSS: %ld MB\n", peakRss);
    std::printf("  save: longest stall %lld ms (%lld bytes saved)\n",
                static_cast<long long>(saveStall),
                static_cast<long long>(QFile(dir.filePath(QStringLiteral("saved.txt"))).size()));
    std::printf("  clear: longest stall %lld ms; RSS %ld MB before, %ld MB after\n",
                static_cast<long long>(clearStall), rssBeforeClear, statusMb("VmRSS"));
    std::fflush(stdout);
    window.close();
}
} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());

    ChipSim chip;
    if (!chip.start(
            {"--console-flood", QString::number(4 * kMiB), "--console-interval", "3600000"})) {
        std::fprintf(stderr, "cannot start the simulated chip\n");
        return 1;
    }
    measure("chip flood, 4 MiB of console lines", {chip.portName(), [] {},
                                                   [&] {
                                                       return chip.events().contains("flood done");
                                                   }});

    PtyFeed longLine(4 * kMiB, [](qsizetype size) { return QByteArray(size, 'x'); });
    measure("one line of 4 MiB without a line feed",
            {longLine.portName(), [&] { longLine.start(); },
             [&] {
                 return longLine.done();
             }});

    MixedText text;
    PtyFeed mixed(100 * 1000 * 1000, [&](qsizetype size) { return text.next(size); });
    measure("100 MB of mixed text", {mixed.portName(), [&] { mixed.start(); },
                                     [&] {
                                         return mixed.done();
                                     }});
    return 0;
}
