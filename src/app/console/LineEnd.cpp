/*
 * Maps each line end kind to its bytes and its settings name through one table, which fromName
 * searches without regard to case.
 */
#include "console/LineEnd.h"

#include <array>

namespace {
struct Entry {
    LineEnd::Kind kind;
    const char* name;
    const char* bytes;
};
// Rows must follow the order of Kind, since bytes and name use the kind as an index.
constexpr std::array kEntries{Entry{LineEnd::CR, "CR", "\r"}, Entry{LineEnd::LF, "LF", "\n"},
                              Entry{LineEnd::CRLF, "CRLF", "\r\n"},
                              Entry{LineEnd::None, "none", ""}};
} // namespace

namespace LineEnd {
QByteArray bytes(Kind kind) {
    return kEntries.at(kind).bytes;
}

QString name(Kind kind) {
    return QString::fromLatin1(kEntries.at(kind).name);
}

Kind fromName(const QString& name) {
    for (const Entry& entry : kEntries) {
        if (name.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
            return entry.kind;
    }
    return CR;
}
} // namespace LineEnd
