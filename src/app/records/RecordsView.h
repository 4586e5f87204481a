#pragma once

#include "records/RecordsLoader.h"
#include "records/RecordsQuery.h"
#include "settings/StationSettings.h"

#include <QWidget>

class BarChart;
class ParetoChart;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The ledger for a line supervisor: a range and a grouping in, the figures of each group as a
// table, and the boards over time, the yield by group and the failure causes as charts. The
// ledger is read off the window's thread; closing never waits for it.
class RecordsView : public QWidget {
    Q_OBJECT
public:
    // Shows the station's ledger first; its password is used, never shown.
    explicit RecordsView(const StationSettings& station, QWidget* parent = nullptr);
    ~RecordsView() override;

    // Shows `query` in the form and reads it.
    void load(const RecordsQuery& query);
    RecordsQuery queryFromForm() const;
    bool isLoading() const { return m_loader.isLoading(); }
    // How a group without a name (no lot, no operator) is shown.
    static QString unnamedGroup();

    QTableWidget* table() const { return m_table; }
    QLabel* status() const { return m_status; }
    QLabel* summary() const { return m_summary; }
    const BarChart& boardsOverTime() const { return *m_overTime; }
    const BarChart& yieldByGroup() const { return *m_yield; }
    const ParetoChart& causes() const { return *m_causes; }

public slots:
    void showRecords();
    void cancel();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* buildForm();
    QWidget* buildCharts();
    void showQuery(const RecordsQuery& query);
    void showBreakdown(const RecordsBreakdown& breakdown);
    void showTable(const RecordsBreakdown& breakdown);
    void showCharts(const RecordsBreakdown& breakdown);
    void showFailure(const QString& message);
    void showLoading(bool loading);

    RecordsLoader m_loader;
    StationSettings m_station; // its ledger while the form shows it without the password
    QLineEdit* m_ledger;
    QCheckBox* m_sinceSet;
    QDateTimeEdit* m_since;
    QCheckBox* m_untilSet;
    QDateTimeEdit* m_until;
    QComboBox* m_grouping;
    QPushButton* m_show;
    QPushButton* m_cancel;
    QLabel* m_status;
    QLabel* m_summary;
    QTableWidget* m_table;
    BarChart* m_overTime;
    BarChart* m_yield;
    ParetoChart* m_causes;
};
