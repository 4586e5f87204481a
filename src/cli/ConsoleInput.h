#pragma once

#include "RawTerminal.h"

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <memory>

// Standard input turned into bytes for the chip. From a terminal: raw mode, each key as typed,
// Enter as the line end, Ctrl-] or Ctrl-C to quit. From a pipe or a file: each line with its
// line end replaced; at the end of the input reading stops and nothing else happens.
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

signals:
    void bytesForChip(const QByteArray& bytes);
    void quitRequested();

private:
    void onReadable();
    void fromKeys(const QByteArray& keys);
    void fromLines(const QByteArray& data, bool atEnd);

    QByteArray m_eol;
    QByteArray m_partialLine;
#ifdef Q_OS_UNIX
    std::unique_ptr<RawTerminal> m_terminal;
    std::unique_ptr<QSocketNotifier> m_notifier;
#endif
};
