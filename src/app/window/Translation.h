#pragma once

#include "settings/UiSettings.h"
#include "values/FailureWords.h"

#include <QStringList>
#include <QTranslator>

// The window's language: the English catalogue, or the form's own Chinese texts. The setting
// Language in section [ui] (auto, zh, en) decides; auto follows the first of the desktop's UI
// languages, so a Chinese desktop and the C locale keep the Chinese texts. Qt's own texts
// (standard buttons, context menus) follow: in Chinese they come from Qt's catalogue, when
// installed (Debian: qt6-translations-l10n).
class Translation {
public:
    using Choice = UiSettings::Language;

    // Auto when the file or the key is missing; an unknown value is reported and taken as Auto.
    static Choice readChoice(const QString& iniPath);
    static bool choosesEnglish(Choice choice, const QStringList& uiLanguages);

    // Installs the English catalogue when chosen, before any window is built; removed again when
    // this object goes.
    Translation(Choice choice, const QStringList& uiLanguages);
    ~Translation();
    Translation(const Translation&) = delete;
    Translation& operator=(const Translation&) = delete;

    bool isEnglish() const { return m_installed; }
    // The language the window speaks now, for the texts of the core's own tables.
    static Language current();
    bool hasQtCatalogue() const { return m_qtInstalled; }

private:
    void installQtCatalogue();

    QTranslator m_translator;
    QTranslator m_qtTranslator;
    bool m_installed = false;
    bool m_qtInstalled = false;
};
