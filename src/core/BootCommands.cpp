/*
 * Sends bootloader frames over a serial line and reads the text replies to the MAC and gain
 * queries. The queries clear old input, send through putc() and leave the reply to
 * readReplyLine().
 */
#include "BootCommands.h"

#include "BootFrames.h"

void BootCommands::putc(const QByteArray& data, std::chrono::milliseconds timeout) {
    m_line.setReadTimeout(timeout);
    try {
        m_line.write(data);
    } catch (const WriteTimeout&) {
    }
}

void BootCommands::putcHex(const QString& frameHex) {
    putc(BootFrames::hexToBytes(frameHex));
}

QString BootCommands::read_mac() {
    // Must come before the frame is sent; afterwards it could throw away the reply itself.
    m_line.discardInput();
    putc(BootFrames::macReadFrame());
    return readReplyLine();
}

QString BootCommands::getGain() {
    m_line.discardInput();
    putc(BootFrames::gainReadFrame());
    return readReplyLine();
}

QString BootCommands::setGain(const QString& gainText) {
    const QString frameHex = BootFrames::gainWriteFrameHex(gainText);
    putcHex(frameHex);
    return frameHex;
}

// The idle bootloader streams its ready 'C'; one may slip out just before the reply.
QString BootCommands::readReplyLine() {
    QByteArray line = m_line.readLine();
    qsizetype ready = 0;
    // Only leading ones are dropped: "CCG:74" becomes "G:74".
    while (ready < line.size() && line.at(ready) == 'C')
        ++ready;
    QString text = QString::fromUtf8(line.mid(ready));
    text.remove(QChar::ReplacementCharacter);
    return text;
}
