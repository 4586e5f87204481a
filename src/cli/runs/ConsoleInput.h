#pragma once

#include "runs/RawTerminal.h"

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <memory>

// Standard input turned into bytes for the chip. From a terminal: raw mode, each key as typed,
// Enter as the line end, Ctrl-] or Ctrl-C to quit. From a pipe or a file: each line with its
// line end replaced, its bytes passed on as they come, however long it is; at the end of the
// input reading stops and nothing else happens. While held, nothing is read, so a writer to
// the pipe waits.
class ConsoleInput : public QObject {
    Q_OBJECT
public:
    static constexpr char kQuitKey = 0x1d;      // Ctrl-]
    static constexpr char kInterruptKey = 0x03; // Ctrl-C

    explicit ConsoleInput(QByteArray eol, QObject* parent = nullptr);
    ~ConsoleInput() override;

    // False, with the reason, where standard input cannot be read.
    bool start(QString* reason);
    bool isTerminal() const;
    void setHeld(bool held);

signals:
    void bytesForChip(const QByteArray& bytes);
    void quitRequested();

private:
    void onReadable();
    void fromKeys(const QByteArray& keys);
    void fromLines(const QByteArray& data, bool atEnd);

    QByteArray m_eol;
    bool m_heldCr = false;   // a CR at the end of a read, which a LF may follow
    bool m_lineOpen = false; // bytes of a line without its end were passed on
    bool m_ended = false;
#ifdef Q_OS_UNIX
    std::unique_ptr<RawTerminal> m_terminal;
    std::unique_ptr<QSocketNotifier> m_notifier;
#endif
};
