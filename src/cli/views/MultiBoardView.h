#pragma once

#include "views/FlashView.h"

#include <QObject>
#include <QTimer>
#include <cstdio>

// Several boards at once. On a terminal one line per board redrawn in place (port, state,
// percent, rate), the workers' messages printed above them; otherwise plain lines prefixed with
// the port. A message is printed only once its line is complete, so boards never mix inside a
// line. At the end a table of every board and each failure with its message.
class MultiBoardView : public QObject, public FlashView {
    Q_OBJECT
public:
    explicit MultiBoardView(std::FILE* out, QObject* parent = nullptr);

    void watch(BoardRun& board) override;
    void interrupted() override;
    void summarize(const std::vector<BoardReport>& reports) override;

private:
    struct Row {
        QString port;
        QString state;
        qint64 done = 0;
        qint64 total = 0;
        double seconds = 0;
        int lastTenth = -1;
        QString partialLine;
    };

    void onPhase(std::size_t row, const BoardRun& board);
    void onMessage(std::size_t row, const QString& text);
    void onProgress(std::size_t row, qint64 done, qint64 total, double seconds);
    QString rowText(const Row& row) const;
    // A complete line of one board, above the redrawn rows on a terminal.
    void printLine(const QString& text);
    void scheduleRedraw();
    void redraw();
    void write(const QString& text);

    std::FILE* m_out;
    const bool m_terminal;
    std::vector<Row> m_rows;
    int m_portWidth = 0;
    int m_drawnRows = 0;
    bool m_interrupted = false;
    QTimer m_redrawTimer;
};
