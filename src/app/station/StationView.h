#pragma once

#include "settings/StationSettings.h"
#include "station/FailureCause.h"
#include "station/StartCheck.h"
#include "station/StationRun.h"

#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

class BoardReport;
class BoardRun;
class SettingsFile;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class RunCharts;
class StationForm;
class StationTile;
class TileBoard;

// The production view: the station's settings form, Start and Stop, the counters and charts
// since the start, the board of tiles (one per port) and the whole message of a tile. It runs
// the same station as `tarnwell-cli station`, in this process.
class StationView : public QWidget {
    Q_OBJECT
public:
    // `settings` are the window's, shared so that neither overwrites the other.
    explicit StationView(SettingsFile& settings, QWidget* parent = nullptr);
    ~StationView() override;

    // Asked at Start with the ports about to be flashed: true when the window's console held
    // one of them and closes it, calling `whenFree` once it is closed; false when none is held.
    using ConsoleRelease =
        std::function<bool(const QSet<QString>& ports, std::function<void()> whenFree)>;
    void setConsoleRelease(ConsoleRelease release) { m_consoleRelease = std::move(release); }

    // The clock the next start's station reads, for tests.
    void setClock(Station::Clock clock) { m_clock = std::move(clock); }

    bool isRunning() const { return m_run != nullptr; }
    // From Start until the boards run or the start is refused: the settings are checked and
    // the image read away from the window's thread, the console may be giving up a port.
    bool isStarting() const { return m_starting; }
    // Whether the running station flashes `port` (a path or a link to the same device).
    bool flashes(const QString& port) const;
    // The tile of a port, for tests; null when the port has none.
    StationTile* tile(const QString& port) const;
    QLabel* counters() const { return m_counters; }
    QLabel* status() const { return m_status; }
    // The whole message of the tile last clicked; hidden until a click.
    QPlainTextEdit* details() const { return m_details; }

signals:
    // The operator asked for the records of the form's ledger.
    void recordsWanted(const StationSettings& station);

public slots:
    void start();
    // Stops every board cleanly; the tiles and the counters stay as they were.
    void stop();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* buildButtons();
    QWidget* buildDetailsPane();
    void orderTabs();
    void checkAway(const StationSettings& settings);
    void onChecked(const StationSettings& settings, const StartCheck& check);
    void refuseStart(const QString& why);
    void startRun(const StationSettings& settings, const StartCheck& check);
    // Throws Failure naming a bad speed.
    StationRun::Plan planFor(const StationSettings& settings) const;
    void showRunning(bool running);
    void onBoardStarted(BoardRun& board);
    void onBoardFinished(const BoardReport& report);
    void onPortVanished(const QString& port);
    void showDetails(const StationTile* tile);
    void tick();
    void showCounters();
    void showSpool(qsizetype held, const QString& spoolPath);
    void showStatus(const QString& text, bool problem);

    SettingsFile& m_settings;
    std::unique_ptr<StationRun> m_run;
    ConsoleRelease m_consoleRelease;
    bool m_starting = false;
    BoardWaits m_waits;
    Station::Clock m_clock;
    QTimer m_ticker;

    StationForm* m_form;
    QScrollArea* m_formScroll;
    QPushButton* m_showSettings;
    QPushButton* m_start;
    QPushButton* m_stop;
    QLabel* m_counters;
    RunCharts* m_runCharts;
    QLabel* m_status;
    TileBoard* m_board;
    QWidget* m_detailsPane;
    QPlainTextEdit* m_details;
};
