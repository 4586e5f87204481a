#pragma once

#include <QByteArray>
#include <QString>

// The line end the console row adds to each line it sends, in the order of its box.
namespace LineEnd {
enum Kind { CR, LF, CRLF, None };

QByteArray bytes(Kind kind);
// The names kept in the settings: CR, LF, CRLF, none.
QString name(Kind kind);
// CR for a name that is missing or unknown, as AT firmware expects.
Kind fromName(const QString& name);
} // namespace LineEnd
