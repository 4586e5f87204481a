/*
 * Condenses a recorded trace into a short text report. read() hands each line to take(), which
 * checks time, kind and data before it changes any total, then passes the event on to the counters
 * for sent blocks, received bytes or steps. A line that is no event ends the reading with a
 * Failure, while an unfinished last line is only noted. The order of lines matters: retries, block
 * places and silences are all judged against the events before.
 */
#include "link/TraceSummary.h"

#include "values/Failure.h"
#include "values/PrintableName.h"
#include "values/Xmodem.h"

#include <QFile>
#include <cctype>
#include <cmath>

namespace {
// Both the start byte and the exact size must match, so other bytes sent to the chip do not count
// as blocks.
bool isBlock(const QByteArray& bytes) {
    using namespace Xmodem;
    return (bytes.startsWith(Stx) && bytes.size() == crcBlockSize(LongBlockData)) ||
           (bytes.startsWith(Soh) && bytes.size() == crcBlockSize(ShortBlockData));
}

bool isOtherKind(const QByteArray& kind) {
    for (const char* known : {"note", "end", "baud", "rts", "open", "close"}) {
        if (kind == known)
            return true;
    }
    return false;
}

// QByteArray::fromHex() skips characters that are not hex, so bad data has to be caught here.
// Empty text passes.
bool isHex(const QByteArray& text) {
    if (text.size() % 2 != 0)
        return false;
    for (const char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

// A piece of the file as a message may quote it: control bytes escaped.
QString quoted(const QByteArray& bytes) {
    return printableName(QString::fromUtf8(bytes.left(60)));
}

[[noreturn]] void refuse(const QString& path, qint64 number, const QString& why,
                         const QByteArray& line) {
    // The last two texts go in with one arg() call, so a "%4" inside the quoted line is not taken
    // for a place marker.
    throw Failure(QStringLiteral("%1, line %2 is not a trace event: %3 (%4)")
                      .arg(path)
                      .arg(number)
                      .arg(quoted(line), why));
}
} // namespace

TraceSummary TraceSummary::read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(
            QStringLiteral("Cannot read the trace file %1: %2").arg(path, file.errorString()));
    TraceSummary summary;
    // One buffer for every line: a line longer than it is refused, not held.
    QByteArray buffer(kMaxLine + 2, Qt::Uninitialized);
    for (qint64 number = 1; !file.atEnd(); ++number) {
        // readLine() keeps one byte for a terminating zero, so at most kMaxLine + 1 bytes arrive:
        // a line of kMaxLine bytes fits with its line feed.
        const qint64 read = file.readLine(buffer.data(), buffer.size());
        if (read < 0)
            break;
        // Wraps the buffer without copying; the next readLine() overwrites it, so nothing may keep
        // this view.
        QByteArray line = QByteArray::fromRawData(buffer.constData(), read);
        if (!line.endsWith('\n')) {
            if (line.size() > kMaxLine)
                refuse(path, number, QStringLiteral("longer than %1 bytes").arg(kMaxLine), line);
            // The last line lacks its line feed: its data may be incomplete, so it is not taken as
            // an event.
            if (file.atEnd()) {
                summary.cutMidLine();
                break;
            }
        }
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        if (const QString why = summary.take(line); !why.isEmpty())
            refuse(path, number, why, line);
    }
    if (file.error() != QFileDevice::NoError)
        throw Failure(
            QStringLiteral("Cannot read the trace file %1: %2").arg(path, file.errorString()));
    return summary;
}

QString TraceSummary::take(const QByteArray& line) {
    // For "1.500000 > 0102" the kind starts at 9 and dataStart is 10, leaving "0102" as data.
    // Without a space indexOf() gives -1, hence 0 here.
    const qsizetype kindStart = line.indexOf(' ') + 1;
    if (kindStart == 0)
        return QStringLiteral("no time and kind");
    bool ok = false;
    const double at = line.left(kindStart - 1).toDouble(&ok);
    if (!ok || !std::isfinite(at) || at < 0)
        return QStringLiteral("invalid time");
    // Equal times are allowed.
    if (at < m_end)
        return QStringLiteral("time going back");
    const qsizetype dataStart = line.indexOf(' ', kindStart);
    const QByteArray kind = line.mid(kindStart, dataStart < 0 ? -1 : dataStart - kindStart);
    const QByteArray data = dataStart < 0 ? QByteArray() : line.mid(dataStart + 1);
    const bool bytes = kind == ">" || kind == "<";
    if (bytes && !isHex(data))
        return QStringLiteral("invalid hex");
    if (!bytes && !isOtherKind(kind))
        return QStringLiteral("unknown kind");
    // Silence is measured from the first event, not from time zero.
    if (m_first < 0)
        m_first = m_lastHeard = at;
    m_end = at;
    takeEvent(at, kind, data);
    return {};
}

void TraceSummary::takeEvent(double at, const QByteArray& kind, const QByteArray& data) {
    if (kind == ">")
        takeSent(QByteArray::fromHex(data));
    else if (kind == "<")
        takeReceived(at, QByteArray::fromHex(data));
    else if (kind == "note")
        takeStep(at, data);
    else if (kind == "end")
        m_ended = true;
}

// A block's number is its place in the transfer modulo 256: the place is counted on, and a
// number out of turn starts a transfer anew (a retry at a slower speed).
void TraceSummary::takeSent(const QByteArray& bytes) {
    if (!isBlock(bytes))
        return;
    const int number = static_cast<unsigned char>(bytes.at(1));
    // The same number twice in a row is a retry and leaves the block's place alone.
    if (number == m_lastNumber) {
        ++m_blocksAgain;
        return;
    }
    // After block 255 comes number 0: (255 + 1) % 256 matches, so the place becomes 256. Number 1
    // after 5 does not match, and the place restarts at 1.
    const bool next = m_lastNumber >= 0 && number == (m_lastNumber + 1) % 256;
    m_lastIndex = next ? m_lastIndex + 1 : number;
    m_lastNumber = number;
    ++m_blocks;
}

// A NAK counts once blocks are under way: before, the byte is the chip's own text.
void TraceSummary::takeReceived(double at, const QByteArray& bytes) {
    // Must run before m_lastHeard moves, as the silence is the gap between the two.
    noteSilence(at);
    m_lastHeard = at;
    if (m_lastNumber >= 0)
        m_naks += bytes.count(Xmodem::Nak);
}

void TraceSummary::takeStep(double at, const QByteArray& text) {
    // Kept even when the list is full, so the report can still name the last step.
    m_lastStep = printableName(QString::fromUtf8(text));
    if (m_steps.size() < kMaxSteps)
        m_steps.append({at, m_lastStep});
    else
        ++m_moreSteps;
}

void TraceSummary::noteSilence(double until) {
    // Of equally long silences the first one stays.
    if (until - m_lastHeard <= m_longestSilence)
        return;
    m_longestSilence = until - m_lastHeard;
    m_silenceFrom = m_lastHeard;
}

QString TraceSummary::endText() const {
    if (m_cutMidLine)
        return QStringLiteral("cut off: the file stops in the middle of a line\n");
    if (!m_ended)
        return QStringLiteral("cut off: the file has no end line\n");
    return {};
}

QString TraceSummary::text() const {
    // Works on a copy, so the silence up to the last event shows in the report without changing
    // the totals. Last heard at 2 s and ended at 5 s, it counts as 3 s from 2 s.
    TraceSummary ended = *this;
    ended.noteSilence(m_end); // a chip silent to the end
    QString out = QStringLiteral("steps:\n");
    for (const Step& step : m_steps)
        out += QStringLiteral("  %1 %2\n").arg(step.at, 0, 'f', 6).arg(step.text);
    if (m_moreSteps > 0)
        out += QStringLiteral("  ... and %1 more\n").arg(m_moreSteps);
    out += QStringLiteral("blocks: %1\nretries: %2\nNAKs: %3\n")
               .arg(m_blocks)
               .arg(m_blocksAgain)
               .arg(m_naks);
    out += QStringLiteral("longest silence: %1 s from %2\n")
               .arg(ended.m_longestSilence, 0, 'f', 6)
               .arg(ended.m_silenceFrom, 0, 'f', 6);
    const QString lastStep = m_steps.isEmpty() ? QStringLiteral("(none)") : m_lastStep;
    const QString lastBlock =
        m_lastNumber < 0 ? QStringLiteral("none") : QString::number(m_lastIndex);
    out += QStringLiteral("ended at %1 s, last step: %2, last block: %3\n")
               .arg(m_end, 0, 'f', 6)
               .arg(lastStep, lastBlock);
    return out + endText();
}
