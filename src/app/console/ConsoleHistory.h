#pragma once

#include <QStringList>

// The lines sent from the console row, oldest first, at most kMaxEntries, a line repeated at
// once kept once. Up and Down walk it as a shell does: past the newest entry is the line being
// typed, given back as it was left.
class ConsoleHistory {
public:
    static constexpr int kMaxEntries = 200;

    void add(const QString& line);
    // The entry before the one shown (or the newest, from the line being typed); `typed` is
    // kept to return to. Stays on the oldest.
    QString older(const QString& typed);
    // The entry after the one shown; past the newest, the line that was being typed.
    QString newer();
    QStringList entries() const { return m_entries; }

    // One entry a line; a file that is missing or unreadable gives an empty history.
    void load(const QString& path);
    bool save(const QString& path, QString* error) const;

private:
    void keepBound();

    QStringList m_entries;
    qsizetype m_position = 0; // == size(): the line being typed
    QString m_typed;
};
