#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

// An INI document that keeps what the user wrote: sections and keys in their order and case,
// comments in place, repeated sections and keys as they stand (the last one read counts), and
// lines it cannot interpret (or decode as UTF-8) byte for byte.
// Written as "key = value" lines, each section followed by one empty line.
class IniDocument {
public:
    static IniDocument parse(const QByteArray& data);
    QByteArray serialize() const;

    // Settings are a few kilobytes: a bigger file is refused rather than read, at start, in
    // no time and memory (15 MiB of lines took seconds and hundreds of MiB to parse).
    static constexpr qint64 kMaxFileBytes = 1024 * 1024;

    // Replaces the document by the file's content; false, and unchanged, when it cannot be read
    // or is no regular file of at most kMaxFileBytes, and `error`, when given, tells why.
    bool load(const QString& path, QString* error = nullptr);
    // Replaces the file atomically; on failure the previous file stays as it was, and `error`,
    // when given, tells why.
    bool save(const QString& path, QString* error = nullptr) const;

    std::optional<QString> value(const QString& section, const QString& key) const;
    // Adds the section and the key at their ends when missing; a key read more than once
    // changes in the line that counts.
    void setValue(const QString& section, const QString& key, const QString& value);

private:
    struct Line {
        QString key; // empty for a comment or a line that is not understood
        QString value;
        QByteArray verbatim; // written as it stands when not empty
    };
    struct Section {
        QString name; // empty: keys before the first header or under a broken one
        QByteArray verbatimHeader;
        QList<Line> lines;
        QHash<QString, qsizetype> keyIndex; // each key's last line, so lookups stay flat
    };

    qsizetype parseLine(const QByteArray& raw, qsizetype current);
    // The last section of that name holding the key, else the first of that name; -1 for none.
    qsizetype sectionHolding(const QString& name, const QString& key) const;
    qsizetype appendSection(const QString& name, const QByteArray& verbatimHeader);
    void addLine(Section& section, const Line& line);

    QList<Section> m_sections;
    QHash<QString, QList<qsizetype>> m_sectionIndex; // named sections only, each header in order
};
