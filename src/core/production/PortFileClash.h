#pragma once

#include <QList>
#include <QString>
#include <optional>

// A file a station reads or writes beside its ports.
struct StationFile {
    enum class Role { Image, Report, Ledger, Spool };
    Role role;
    QString path; // empty: none
};

// A glob of a station's ports that matches one of its own files: flashing it would write over
// the file, and opening and closing the ledger's files drops SQLite's locks on them.
struct PortFileClash {
    QString glob;
    StationFile file; // as matched: a SQLite file's -wal, -shm or -journal by its own name

    // As the command line says it.
    QString english() const;
};

// The first clash of a port list (globs and URLs, comma separated) with the files, whether or not
// a file exists yet; a SQLite file (the ledger, the spool) stands with its companions.
std::optional<PortFileClash> portFileClash(const QString& ports, const QList<StationFile>& files);
