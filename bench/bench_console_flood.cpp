// Console flood: 4 MiB of console text from the simulated chip, as fast as a pty carries it,
// rendered in the window offscreen. Prints characters per second and the longest stall of the
// GUI event loop. Goal: at least 400,000 characters per second, no stall over 100 ms.
#include "ChipSim.h"
#include "PlindorWindow.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

using namespace std::chrono_literals;

namespace {
constexpr qint64 kFloodBytes = 4 * 1024 * 1024;

// Measures the longest gap between ticks of a fast timer: how long the event loop was busy.
class StallMeter {
public:
    StallMeter() {
        QObject::connect(&m_timer, &QTimer::timeout,
                         [this] { m_longest = std::max(m_longest, m_clock.restart()); });
        m_clock.start();
        m_timer.start(1);
    }
    qint64 longestMs() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};
} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    ChipSim chip;
    if (!chip.start(
            {"--console-flood", QString::number(kFloodBytes), "--console-interval", "3600000"})) {
        std::fprintf(stderr, "cannot start the simulated chip\n");
        return 1;
    }
    WindowDependencies dependencies;
    dependencies.portFolder.clear(); // the fake list is rescanned on the timer
    dependencies.portLister = [&] {
        return std::optional<QStringList>(QStringList{chip.portName()});
    };
    PlindorWindow window(std::move(dependencies));
    window.show();
    QTextDocument* log = window.form()->textEdit->document();

    window.form()->pushButton_open->click();
    QElapsedTimer clock;
    clock.start();
    StallMeter stalls;
    qint64 firstMs = -1, lastGrowthMs = 0;
    int shown = 0;
    bool floodDone = false;
    // Watches the log from the event loop itself, so the watching adds no load of its own.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        floodDone = floodDone || chip.events().contains("flood done");
        const int now = log->characterCount();
        if (now != shown) {
            shown = now;
            lastGrowthMs = clock.elapsed();
            if (firstMs < 0)
                firstMs = lastGrowthMs;
        }
        if ((floodDone && clock.elapsed() - lastGrowthMs > 1000) || clock.elapsed() > 120000)
            QCoreApplication::quit();
    });
    watch.start(10);
    QCoreApplication::exec();
    const double seconds = double(lastGrowthMs - firstMs) / 1000;
    std::printf("console flood: %d characters rendered in %.2f s: %.0f characters/s "
                "(goal >= 400000)\n",
                shown, seconds, seconds > 0 ? shown / seconds : 0.0);
    std::printf("longest GUI event-loop stall: %lld ms (goal <= 100)\n",
                static_cast<long long>(stalls.longestMs()));
    window.close();
    return 0;
}
