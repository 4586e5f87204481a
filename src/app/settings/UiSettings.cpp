/*
 * Turns two sections of the settings document into plain structs and writes one of their values
 * back. Both reads trim what they find and treat a missing key like an empty one, so a document
 * without these sections still gives usable settings. Only the console's line end goes back
 * through store.
 */
#include "settings/UiSettings.h"

#include <QtGlobal>

namespace {
// Section and key names of existing files: users and scripts keep them.
const QString kUiSection = QStringLiteral("ui");
const QString kLanguage = QStringLiteral("Language");
const QString kConsoleSection = QStringLiteral("console");
const QString kLineEnd = QStringLiteral("LineEnd");
const QString kEcho = QStringLiteral("Echo");
const QString kLend = QStringLiteral("Lend");

// A key that only "0" turns off.
bool switchedOn(const IniDocument& file, const QString& key) {
    // A missing key reads as empty text and so counts as on; "false" and "00" do too, while " 0 "
    // is trimmed and turns the key off.
    return file.value(kConsoleSection, key).value_or(QString()).trimmed() != QLatin1String("0");
}

bool names(const QString& value, const char* name) {
    return value.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}
} // namespace

UiSettings UiSettings::read(const IniDocument& file, const QString& fileName) {
    UiSettings settings;
    const QString value = file.value(kUiSection, kLanguage).value_or(QString()).trimmed();
    // Returning here skips the warning: having made no choice is a normal state, and language
    // already starts as Auto.
    if (value.isEmpty() || names(value, "auto"))
        return settings;
    if (names(value, "zh")) {
        settings.language = Language::Chinese;
    } else if (names(value, "en")) {
        settings.language = Language::English;
    } else {
        qWarning("%s: [%s] %s = %s is not auto, zh or en; the desktop's language is used",
                 qUtf8Printable(fileName), qUtf8Printable(kUiSection), qUtf8Printable(kLanguage),
                 qUtf8Printable(value));
    }
    return settings;
}

ConsoleSettings ConsoleSettings::read(const IniDocument& file) {
    ConsoleSettings settings;
    settings.lineEnd = file.value(kConsoleSection, kLineEnd).value_or(QString()).trimmed();
    settings.echo = switchedOn(file, kEcho);
    settings.lend = switchedOn(file, kLend);
    return settings;
}

void ConsoleSettings::store(IniDocument& file) const {
    file.setValue(kConsoleSection, kLineEnd, lineEnd);
}
