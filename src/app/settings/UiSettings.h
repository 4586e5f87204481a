#pragma once

#include "settings/IniDocument.h"

#include <QString>

// The [ui] section of w800.ini: the window's language (auto, zh, en).
struct UiSettings {
    enum class Language { Auto, Chinese, English };

    Language language = Language::Auto;

    // An unknown language is reported, naming `fileName`, and taken as Auto.
    static UiSettings read(const IniDocument& file, const QString& fileName);
};

// The [console] section: the console row's line end, by its name, whether the lines sent
// are shown in the log (Echo=0 hides them) and whether the open console lends its port to a
// Tarnwell command that asks for it (Lend=0 keeps it); the window never writes these two keys.
struct ConsoleSettings {
    QString lineEnd;
    bool echo = true;
    bool lend = true;

    static ConsoleSettings read(const IniDocument& file);
    void store(IniDocument& file) const;
};
