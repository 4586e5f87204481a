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
    putc(BootFrames::macReadFrame());
    return readReplyLine();
}

QString BootCommands::getGain() {
    putc(BootFrames::gainReadFrame());
    return readReplyLine();
}

QString BootCommands::setGain(const QString& gainText) {
    const QString frameHex = BootFrames::gainWriteFrameHex(gainText);
    putcHex(frameHex);
    return frameHex;
}

QString BootCommands::readReplyLine() {
    QString text = QString::fromUtf8(m_line.readLine());
    text.remove(QChar::ReplacementCharacter);
    return text;
}
