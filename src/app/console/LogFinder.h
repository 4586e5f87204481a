#pragma once

#include <QObject>
#include <QTimer>

class QWidget;

class Ui_MainWindow;

// Ctrl+F in the log: the find bar opens under it, every match is highlighted, Enter and the
// buttons go to the next or the previous one, round the ends; Esc closes the bar.
class LogFinder : public QObject {
    Q_OBJECT
public:
    // Highlighting more would cost a frame on every keystroke in a full log.
    static constexpr int kMaxHighlights = 1000;
    static constexpr int kRehighlightMs = 300;

    LogFinder(Ui_MainWindow* ui, QWidget* window);

    void open();
    void close();
    bool findNext();
    bool findPrevious();
    int matchCount() const { return m_matches; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void searchTextChanged();
    bool find(bool backward);
    void highlightAll();
    QString countText() const;

    Ui_MainWindow* m_ui;
    // Held apart from the form's struct, which goes before the widgets do: their last events
    // still reach the filter.
    QWidget* m_bar;
    QObject* m_edit;
    QTimer m_rehighlight;
    int m_matches = 0;
};
