/*
 * Reads a board's trace line by line and boils it down to a short text. read feeds each line to
 * take, which checks its time and kind and passes sent and received bytes on; these update the
 * block counters, the NAK count and the longest silence. Lines must come in order of time, as
 * silences are measured from one received line to the next. text can be asked for at any point and
 * leaves the summary unchanged.
 */
#include "records/TraceSummary.h"

#include "values/Failure.h"
#include "values/Xmodem.h"

#include <QFile>

namespace {
// Start byte and length must both fit, so a lone control byte or another message that begins with
// the same byte is not counted as a block.
bool isBlock(const QByteArray& bytes) {
    using namespace Xmodem;
    return (bytes.startsWith(Stx) && bytes.size() == crcBlockSize(LongBlockData)) ||
           (bytes.startsWith(Soh) && bytes.size() == crcBlockSize(ShortBlockData));
}
} // namespace

TraceSummary TraceSummary::read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(
            QStringLiteral("Cannot read the trace file %1: %2").arg(path, file.errorString()));
    TraceSummary summary;
    // Blank lines are skipped but still counted, so the number in the message matches the file.
    for (int number = 1; !file.atEnd(); ++number) {
        const QByteArray line = file.readLine().trimmed();
        if (!line.isEmpty() && !summary.take(line))
            throw Failure(QStringLiteral("%1, line %2 is not a trace event: %3")
                              .arg(path)
                              .arg(number)
                              .arg(QString::fromUtf8(line.left(60))));
    }
    return summary;
}

bool TraceSummary::take(const QByteArray& line) {
    // In "0.512 < 06" the kind starts at 6, the time is the 5 characters before the space, and the
    // data follows the second space. Without a space indexOf gives -1, hence 0 here.
    const qsizetype kindStart = line.indexOf(' ') + 1;
    if (kindStart == 0)
        return false;
    bool ok = false;
    const double at = line.left(kindStart - 1).toDouble(&ok);
    // m_end starts at 0, so a negative time is refused as well as one that goes back.
    if (!ok || at < m_end)
        return false;
    qsizetype dataStart = line.indexOf(' ', kindStart);
    const QByteArray kind = line.mid(kindStart, dataStart < 0 ? -1 : dataStart - kindStart);
    const QByteArray data = dataStart < 0 ? QByteArray() : line.mid(dataStart + 1);
    if (m_first < 0)
        m_first = m_lastHeard = at;
    m_end = at;
    if (kind == ">")
        takeSent(QByteArray::fromHex(data));
    else if (kind == "<")
        takeReceived(at, QByteArray::fromHex(data));
    else if (kind == "note")
        m_steps.append({at, QString::fromUtf8(data)});
    else if (kind != "baud" && kind != "rts" && kind != "open" && kind != "close")
        return false;
    return true;
}

void TraceSummary::takeSent(const QByteArray& bytes) {
    if (!isBlock(bytes))
        return;
    // The cast keeps numbers above 127 positive, since -1 stands for no block yet. Blocks 1, 2, 2,
    // 3 count as three sent and one sent again.
    const int number = static_cast<unsigned char>(bytes.at(1));
    if (number == m_lastBlock)
        ++m_blocksAgain;
    else
        ++m_blocks;
    m_lastBlock = number;
}

// A NAK counts once blocks are under way: before, the byte is the chip's own text.
void TraceSummary::takeReceived(double at, const QByteArray& bytes) {
    // Must run before m_lastHeard moves, or the gap would be zero.
    noteSilence(at);
    m_lastHeard = at;
    if (m_lastBlock >= 0)
        m_naks += int(bytes.count(Xmodem::Nak));
}

void TraceSummary::noteSilence(double until) {
    // Of two equally long silences the earlier one is kept.
    if (until - m_lastHeard <= m_longestSilence)
        return;
    m_longestSilence = until - m_lastHeard;
    m_silenceFrom = m_lastHeard;
}

QString TraceSummary::text() const {
    TraceSummary ended = *this;
    ended.noteSilence(m_end); // a chip silent to the end
    QString out = QStringLiteral("steps:\n");
    for (const Step& step : m_steps)
        out += QStringLiteral("  %1 %2\n").arg(step.at, 0, 'f', 6).arg(step.text);
    out += QStringLiteral("blocks: %1\nretries: %2\nNAKs: %3\n")
               .arg(m_blocks)
               .arg(m_blocksAgain)
               .arg(m_naks);
    out += QStringLiteral("longest silence: %1 s from %2\n")
               .arg(ended.m_longestSilence, 0, 'f', 6)
               .arg(ended.m_silenceFrom, 0, 'f', 6);
    const QString lastStep = m_steps.isEmpty() ? QStringLiteral("(none)") : m_steps.last().text;
    const QString lastBlock =
        m_lastBlock < 0 ? QStringLiteral("none") : QString::number(m_lastBlock);
    // The last two texts are filled in by one call, so a "%3" inside a step's text is not taken
    // for a place to fill.
    out += QStringLiteral("ended at %1 s, last step: %2, last block: %3\n")
               .arg(m_end, 0, 'f', 6)
               .arg(lastStep, lastBlock);
    return out;
}
