#pragma once

#include <QString>
#include <optional>

// SQLite would wait for ever reading a pipe: what stands where a database file should be is
// looked at before SQLite opens it.
namespace SqliteFile {
// The first of the database file and its companions (-wal, -shm, -journal) that is there but is
// no regular file (a pipe, a device, a socket, a folder); none when each is a regular file or
// not there yet.
std::optional<QString> irregularFile(const QString& path);
// Throws Failure naming irregularFile(path), when there is one.
void requireRegularFiles(const QString& path);
} // namespace SqliteFile
