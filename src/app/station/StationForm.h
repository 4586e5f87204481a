#pragma once

#include "settings/StationSettings.h"

#include <QSet>
#include <QWidget>
#include <memory>

class PortWatcher;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class SettingsFile;

// The production view's settings form: the fields of the [station] section, read from the
// settings file and written back to it, and the ports the glob finds, ticked to be flashed.
class StationForm : public QWidget {
    Q_OBJECT
public:
    // Shows the [station] settings of `settings`, shared with the window so that neither
    // overwrites the other.
    explicit StationForm(SettingsFile& settings, QWidget* parent = nullptr);
    ~StationForm() override;

    // What the fields hold; the ledger's password read from the file is kept though never shown.
    StationSettings settings() const;
    // The settings as read, or as last written.
    const StationSettings& stored() const { return m_stored; }
    bool isLocked() const { return m_stored.locked; }
    // The settings file's folder, in which relative paths are taken.
    QString folder() const;
    // Writes `settings` into [station]; returns what went wrong, naming the file, empty once
    // written.
    QString write(const StationSettings& settings);

    // While the boards run the fields are read-only; locked settings always are, and their
    // ports cannot be unticked.
    void showRunning(bool running);
    // The ports the glob finds that are ticked (`ticked`) or left alone.
    QSet<QString> portsTicked(bool ticked) const;
    // Lists the ports the glob finds now, keeping what was unticked.
    void listPorts();
    // The last field in tab order, for the controls that follow the form.
    QWidget* lastField() const;

signals:
    // The operator ticked or unticked a port.
    void tickedChanged();

private:
    void buildFields();
    void orderTabs();
    void showSettings(const StationSettings& settings);
    void chooseImage();
    void watchPorts();

    SettingsFile& m_settings;
    StationSettings m_stored;                   // the ledger's password included
    std::unique_ptr<PortWatcher> m_portWatcher; // keeps the port list live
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
};
