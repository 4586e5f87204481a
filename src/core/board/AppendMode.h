#pragma once

#include <QIODevice>
#include <QString>

// How to open a file that lines are appended to. A FIFO, a terminal or /dev/stdout has no end
// to seek to: Qt warns when asked to append to one, so it is simply written.
QIODevice::OpenMode appendModeFor(const QString& path);
