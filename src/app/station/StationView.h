#pragma once

#include "settings/StationSettings.h"
#include "station/FailureCause.h"
#include "station/StartCheck.h"
#include "station/StationRun.h"

#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

class BoardReport;
class BoardRun;
class SettingsFile;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class PortWatcher;
class QSpinBox;
class RecordsView;
class RunCharts;
class StationTile;

// The production view: the station's settings, Start and Stop, the counters since the start
// and one tile per port. It runs the same station as `tarnwell-cli station`, in this process.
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
    const RunCharts& runCharts() const { return *m_runCharts; }
    QLabel* status() const { return m_status; }
    // The whole message of the tile last clicked; hidden until a click.
    QPlainTextEdit* details() const { return m_details; }

public slots:
    void start();
    // Stops every board cleanly; the tiles and the counters stay as they were.
    void stop();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildForm();
    QWidget* buildButtons();
    QWidget* buildDetailsPane();
    void orderTabs();
    void showSettings(const StationSettings& settings);
    StationSettings settingsFromForm() const;
    void setFormEditable(bool editable);
    void chooseImage();
    QString settingsFolder() const;
    void watchPorts();
    void listPorts();
    void checkAway(const StationSettings& settings);
    void onChecked(const StationSettings& settings, const StartCheck& check);
    void refuseStart(const QString& why);
    void startRun(const StationSettings& settings, const StartCheck& check);
    QSet<QString> portsTicked(bool ticked) const;
    // Throws Failure naming a bad speed.
    StationRun::Plan planFor(const StationSettings& settings) const;
    void showRunning(bool running);
    // Returns what went wrong, naming the file; empty once written.
    QString saveSettings(const StationSettings& settings);
    void onBoardStarted(BoardRun& board);
    void onBoardFinished(const BoardReport& report);
    void onPortVanished(const QString& port);
    StationTile& tileFor(const QString& port);
    void showAdapterLater(StationTile& tile);
    void layOutTiles();
    void showDetails(const StationTile* tile);
    void tick();
    void showCounters();
    void showSpool(qsizetype held, const QString& spoolPath);
    void showStatus(const QString& text, bool problem);
    void openRecords();

    SettingsFile& m_settings;
    StationSettings m_loaded; // as read, the ledger's password included
    std::unique_ptr<StationRun> m_run;
    ConsoleRelease m_consoleRelease;
    bool m_starting = false;
    std::unique_ptr<PortWatcher> m_portWatcher; // keeps the port list live
    std::map<QString, StationTile*> m_tiles;    // children of the tile area
    BoardWaits m_waits;
    Station::Clock m_clock;
    QTimer m_ticker;
    int m_columns = 0;
    bool m_layoutPending = false;

    QWidget* m_form;
    QPushButton* m_showSettings;
    QLineEdit* m_image;
    QPushButton* m_chooseImage;
    QLineEdit* m_ports;
    QListWidget* m_portList;
    QComboBox* m_speed;
    QCheckBox* m_erase;
    QCheckBox* m_fallback;
    QLineEdit* m_expectBoot;
    QSpinBox* m_bootTimeout;
    QLineEdit* m_ledger;
    QLineEdit* m_report;
    QLineEdit* m_operator;
    QLineEdit* m_lot;
    QPushButton* m_start;
    QPushButton* m_stop;
    QLabel* m_counters;
    RunCharts* m_runCharts;
    std::unique_ptr<RecordsView> m_records; // made on first use
    QLabel* m_status;
    QWidget* m_tileArea;
    QGridLayout* m_tileGrid;
    QWidget* m_detailsPane;
    QPlainTextEdit* m_details;
};
