/*
 * Escapes control characters, DEL and U+0080 to U+009F included, as two hex digits: ESC becomes
 * "\x1b".
 */
#include "values/PrintableName.h"

QString printableName(const QString& name) {
    QString shown;
    shown.reserve(name.size());
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}
