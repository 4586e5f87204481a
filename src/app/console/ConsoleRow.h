#pragma once

#include "console/ConsoleHistory.h"
#include "console/LineEnd.h"

#include <QObject>

class Ui_MainWindow;

// The row under the log that talks to the chip: the send line with its history, the line end
// and the console speed. The window decides whether a line can go out.
class ConsoleRow : public QObject {
    Q_OBJECT
public:
    static inline const QStringList kSpeeds{"115200", "460800", "921600", "1000000", "2000000"};

    ConsoleRow(Ui_MainWindow* ui, QObject* parent = nullptr);

    LineEnd::Kind lineEnd() const;
    void setLineEnd(LineEnd::Kind kind);
    QString speed() const;
    void setSpeed(const QString& speed);
    // The bytes of `line` as they go to the chip, line end included.
    QByteArray bytesFor(const QString& line) const;
    // The line went out: it joins the history and the send line is emptied.
    void accept(const QString& line);
    ConsoleHistory& history() { return m_history; }

signals:
    void lineEntered(const QString& line);
    // An edit (a paste) met the line's limit: what went past it is gone.
    void lineCut(int limit);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Ui_MainWindow* m_ui;
    // Held apart from the form's struct, which goes before the widgets do: their last events
    // still reach the filter.
    QObject* m_sendEdit;
    ConsoleHistory m_history;
};
