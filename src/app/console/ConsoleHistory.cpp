/*
 * Keeps the sent lines with a position that older and newer move through, and loads and saves them
 * as UTF-8, one per line. The position runs from 0 to size(), where size() stands for the line
 * being typed, so add and load set it again after changing the list.
 */
#include "console/ConsoleHistory.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

void ConsoleHistory::add(const QString& line) {
    if (!line.isEmpty() && (m_entries.isEmpty() || m_entries.constLast() != line))
        m_entries.append(line);
    keepBound();
    m_position = m_entries.size();
    m_typed.clear();
}

QString ConsoleHistory::older(const QString& typed) {
    if (m_entries.isEmpty())
        return typed;
    // Only the step away from the typed line stores it; later steps pass a history entry as
    // `typed`, which must not overwrite it.
    if (m_position == m_entries.size())
        m_typed = typed;
    m_position = std::max<qsizetype>(m_position - 1, 0);
    return m_entries.at(m_position);
}

QString ConsoleHistory::newer() {
    if (m_position < m_entries.size())
        ++m_position;
    return m_position == m_entries.size() ? m_typed : m_entries.at(m_position);
}

void ConsoleHistory::keepBound() {
    if (m_entries.size() > kMaxEntries)
        m_entries.remove(0, m_entries.size() - kMaxEntries);
}

void ConsoleHistory::load(const QString& path) {
    QFile file(path);
    m_entries.clear();
    if (file.open(QIODevice::ReadOnly))
        m_entries = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    keepBound();
    m_position = m_entries.size();
}

bool ConsoleHistory::save(const QString& path, QString* error) const {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    const QByteArray bytes =
        m_entries.isEmpty() ? QByteArray() : (m_entries.join(QLatin1Char('\n')) + '\n').toUtf8();
    // QSaveFile replaces the target only on commit, so a failed write leaves the earlier history
    // file as it was.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    *error = file.errorString();
    return false;
}
