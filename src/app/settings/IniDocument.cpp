#include "settings/IniDocument.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

#ifdef Q_OS_WIN
constexpr char lineEnd[] = "\r\n";
#else
constexpr char lineEnd[] = "\n";
#endif

// A byte order mark is no part of a line: editors put one in front of the file, some more than
// once, and a file glued together from two has one in the middle. Left in place, a mark would
// hide the line's header and go at the next write, which makes it the file's first bytes.
QByteArray withoutByteOrderMarks(const QByteArray& line) {
    static const QByteArray mark("\xEF\xBB\xBF");
    qsizetype start = 0;
    while (QByteArrayView(line).sliced(start).startsWith(mark))
        start += mark.size();
    return line.sliced(start);
}

// Splits at LF, CR LF and CR alike.
QList<QByteArray> splitLines(const QByteArray& data) {
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < data.size(); ++i) {
        const char c = data.at(i);
        if (c != '\n' && c != '\r')
            continue;
        lines.append(data.mid(start, i - start));
        if (c == '\r' && i + 1 < data.size() && data.at(i + 1) == '\n')
            ++i;
        start = i + 1;
    }
    if (start < data.size())
        lines.append(data.mid(start));
    return lines;
}

struct DecodedLine {
    QString text;
    bool isUtf8;
};

DecodedLine decode(const QByteArray& raw) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(raw);
    return {text, !decoder.hasError()};
}

// Trimmed, and without the marks behind the leading blanks: written back, the line starts with
// what followed them, which the next read would take without them.
QString trimmedLine(const QString& text) {
    QString trimmed = text.trimmed();
    while (trimmed.startsWith(QChar(0xFEFF)))
        trimmed = trimmed.mid(1).trimmed();
    return trimmed;
}

bool isHeader(const QString& trimmed) {
    return trimmed.size() > 2 && trimmed.startsWith(u'[') && trimmed.endsWith(u']');
}

bool isComment(const QString& trimmed) {
    return trimmed.startsWith(u';') || trimmed.startsWith(u'#');
}

QString tooLarge() {
    return QStringLiteral("larger than %1 MiB").arg(IniDocument::kMaxFileBytes / (1024 * 1024));
}

// Why the file is not read, or empty when `data` holds it. Checked before the open: a FIFO
// would block it and a device would never end.
QString readSettingsFile(const QString& path, QByteArray& data) {
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("no such file");
    if (!info.isFile())
        return QStringLiteral("not a regular file");
    if (info.size() > IniDocument::kMaxFileBytes)
        return tooLarge();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    // No more than allowed, should the file grow meanwhile.
    data = file.read(IniDocument::kMaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return file.errorString();
    return data.size() > IniDocument::kMaxFileBytes ? tooLarge() : QString();
}

} // namespace

IniDocument IniDocument::parse(const QByteArray& data) {
    IniDocument doc;
    doc.m_sections.append(Section{});
    qsizetype current = 0;
    for (const QByteArray& raw : splitLines(data))
        current = doc.parseLine(withoutByteOrderMarks(raw), current);
    return doc;
}

// Returns the index of the section that the following lines belong to.
qsizetype IniDocument::parseLine(const QByteArray& raw, qsizetype current) {
    const DecodedLine decoded = decode(raw);
    const QString trimmed = trimmedLine(decoded.text);
    // Lines that cannot be rebuilt from their text are written back as they were read.
    const QByteArray verbatim = decoded.isUtf8 ? QByteArray() : raw;
    if (trimmed.isEmpty())
        return current;
    if (isHeader(trimmed))
        return appendSection(trimmed.mid(1, trimmed.size() - 2), verbatim);
    if (trimmed.startsWith(u'[')) {
        // A header that does not close: its keys are kept but belong to no named section.
        m_sections.append(Section{QString(), raw, {}, {}});
        return m_sections.size() - 1;
    }
    const qsizetype equals = isComment(trimmed) ? -1 : trimmed.indexOf(u'=');
    const QString key = equals < 0 ? QString() : trimmed.left(equals).trimmed();
    if (key.isEmpty())
        addLine(m_sections[current], Line{QString(), QString(), raw});
    else
        addLine(m_sections[current], Line{key, trimmed.mid(equals + 1).trimmed(), verbatim});
    return current;
}

QByteArray IniDocument::serialize() const {
    QByteArray out;
    for (const Section& section : m_sections) {
        if (section.name.isEmpty() && section.verbatimHeader.isEmpty() && section.lines.isEmpty())
            continue;
        if (!section.verbatimHeader.isEmpty())
            out += section.verbatimHeader + lineEnd;
        else if (!section.name.isEmpty())
            out += '[' + section.name.toUtf8() + ']' + lineEnd;
        for (const Line& line : section.lines) {
            out += line.verbatim.isEmpty() ? line.key.toUtf8() + " = " + line.value.toUtf8()
                                           : line.verbatim;
            out += lineEnd;
        }
        out += lineEnd;
    }
    return out;
}

bool IniDocument::load(const QString& path, QString* error) {
    QByteArray data;
    const QString problem = readSettingsFile(path, data);
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return false;
    }
    *this = parse(data);
    return true;
}

bool IniDocument::save(const QString& path, QString* error) const {
    QSaveFile file(path);
    // Qt 6.4 commits even when flushing the buffer on close fails (a full disk), so flush first;
    // without a commit the temporary file is dropped and the old file stays.
    const QByteArray data = serialize();
    const bool saved = file.open(QIODevice::WriteOnly) && file.write(data) == data.size() &&
                       file.flush() && file.commit();
    if (!saved && error)
        *error = file.errorString();
    return saved;
}

std::optional<QString> IniDocument::value(const QString& section, const QString& key) const {
    const qsizetype index = sectionHolding(section, key);
    if (index < 0)
        return std::nullopt;
    const Section& found = m_sections.at(index);
    const auto line = found.keyIndex.constFind(key);
    if (line == found.keyIndex.cend())
        return std::nullopt;
    return found.lines.at(*line).value;
}

void IniDocument::setValue(const QString& section, const QString& key, const QString& value) {
    qsizetype index = sectionHolding(section, key);
    if (index < 0)
        index = appendSection(section, QByteArray());
    Section& target = m_sections[index];
    const Line line{key, value, QByteArray()};
    const auto existing = target.keyIndex.constFind(key);
    if (existing != target.keyIndex.cend())
        target.lines[*existing] = line;
    else
        addLine(target, line);
}

qsizetype IniDocument::sectionHolding(const QString& name, const QString& key) const {
    const auto found = m_sectionIndex.constFind(name);
    if (name.isEmpty() || found == m_sectionIndex.cend())
        return -1;
    for (auto it = found->crbegin(); it != found->crend(); ++it) {
        if (m_sections.at(*it).keyIndex.contains(key))
            return *it;
    }
    return found->first();
}

// A repeated header opens a section of its own, so the file keeps its shape.
qsizetype IniDocument::appendSection(const QString& name, const QByteArray& verbatimHeader) {
    m_sections.append(Section{name, verbatimHeader, {}, {}});
    m_sectionIndex[name].append(m_sections.size() - 1);
    return m_sections.size() - 1;
}

// Every line read is kept; a repeated key's last line is the one that counts.
void IniDocument::addLine(Section& section, const Line& line) {
    if (!line.key.isEmpty())
        section.keyIndex.insert(line.key, section.lines.size());
    section.lines.append(line);
}
