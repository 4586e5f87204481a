#pragma once

#include "production/MultiFlash.h"
#include "views/FlashView.h"

#include <QObject>

class RunRecords;

// `flash` and the chip commands in a terminal: the boards of a MultiFlash shown in a view, and
// the exit status: 0 when every board succeeded and every record was kept, 1 otherwise, the
// signal's status after an interrupt.
class FlashSession : public QObject {
    Q_OBJECT
public:
    FlashSession(const QStringList& ports, const FlashSettings& settings, FlashView& view,
                 RunRecords& records, QObject* parent = nullptr);

    void start() { m_flash.start(); }
    void interrupt(int exitStatus);

signals:
    void finished(int exitCode);

private:
    void onFinished(const std::vector<BoardReport>& reports);

    FlashView& m_view;
    RunRecords& m_records;
    MultiFlash m_flash;
    int m_interruptStatus = 0;
};
