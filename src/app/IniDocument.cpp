#include "IniDocument.h"

#include <QFile>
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

bool isHeader(const QString& trimmed) {
    return trimmed.size() > 2 && trimmed.startsWith(u'[') && trimmed.endsWith(u']');
}

bool isComment(const QString& trimmed) {
    return trimmed.startsWith(u';') || trimmed.startsWith(u'#');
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
    const QString trimmed = decoded.text.trimmed();
    // Lines that cannot be rebuilt from their text are written back as they were read.
    const QByteArray verbatim = decoded.isUtf8 ? QByteArray() : raw;
    if (trimmed.isEmpty())
        return current;
    if (isHeader(trimmed))
        return openSection(trimmed.mid(1, trimmed.size() - 2), verbatim);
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

bool IniDocument::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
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
    const qsizetype index = indexOfSection(section);
    if (index < 0)
        return std::nullopt;
    const Section& found = m_sections.at(index);
    const auto line = found.keyIndex.constFind(key);
    if (line == found.keyIndex.cend())
        return std::nullopt;
    return found.lines.at(*line).value;
}

void IniDocument::setValue(const QString& section, const QString& key, const QString& value) {
    addLine(m_sections[openSection(section, QByteArray())], Line{key, value, QByteArray()});
}

qsizetype IniDocument::indexOfSection(const QString& name) const {
    return name.isEmpty() ? -1 : m_sectionIndex.value(name, -1);
}

// A repeated header merges into the section of the same name.
qsizetype IniDocument::openSection(const QString& name, const QByteArray& verbatimHeader) {
    const qsizetype index = indexOfSection(name);
    if (index >= 0)
        return index;
    m_sections.append(Section{name, verbatimHeader, {}, {}});
    m_sectionIndex.insert(name, m_sections.size() - 1);
    return m_sections.size() - 1;
}

// A key that is already there keeps its place and takes the new value.
void IniDocument::addLine(Section& section, const Line& line) {
    if (!line.key.isEmpty()) {
        const auto existing = section.keyIndex.constFind(line.key);
        if (existing != section.keyIndex.cend()) {
            section.lines[*existing] = line;
            return;
        }
        section.keyIndex.insert(line.key, section.lines.size());
    }
    section.lines.append(line);
}
