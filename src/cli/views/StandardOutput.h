#pragma once

#include <QByteArray>
#include <QString>

// Standard output as a command's result: a write that fails (a full disk, a reader gone) is
// said and becomes exit status 1, never a success.
namespace StandardOutput {
// Writes the bytes and flushes them; false, said on standard error, once anything could not
// be written.
bool write(const QByteArray& bytes);
inline bool write(const QString& text) {
    return write(text.toUtf8());
}
// After writing through stdio (or a QFile on stdout): flushes; false, said, when anything
// written so far failed.
bool flushed();
// The same without a word: an empty text, or why the bytes were not all written.
QString writeQuietly(const QByteArray& bytes);
} // namespace StandardOutput
