#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

// An INI document that keeps what the user wrote: sections and keys in their order and case,
// comments in place, and lines it cannot interpret (or decode as UTF-8) byte for byte.
// Written as "key = value" lines, each section followed by one empty line.
class IniDocument {
public:
    static IniDocument parse(const QByteArray& data);
    QByteArray serialize() const;

    // Replaces the document by the file's content; false, and unchanged, when it cannot be read.
    bool load(const QString& path);
    // Replaces the file atomically; on failure the previous file stays as it was, and `error`,
    // when given, tells why.
    bool save(const QString& path, QString* error = nullptr) const;

    std::optional<QString> value(const QString& section, const QString& key) const;
    // Adds the section and the key at their ends when missing.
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
        QHash<QString, qsizetype> keyIndex; // where each key's line is, so lookups stay flat
    };

    qsizetype parseLine(const QByteArray& raw, qsizetype current);
    qsizetype indexOfSection(const QString& name) const;
    qsizetype openSection(const QString& name, const QByteArray& verbatimHeader);
    void addLine(Section& section, const Line& line);

    QList<Section> m_sections;
    QHash<QString, qsizetype> m_sectionIndex; // named sections only
};
