#include "window/Translation.h"

#include "settings/IniDocument.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

namespace {
const QString kEnglishCatalogue = QStringLiteral(":/i18n/tarnwell_en.qm");
} // namespace

Translation::Choice Translation::readChoice(const QString& iniPath) {
    IniDocument settings;
    if (!settings.load(iniPath))
        return Choice::Auto;
    return UiSettings::read(settings, iniPath).language;
}

bool Translation::choosesEnglish(Choice choice, const QStringList& uiLanguages) {
    if (choice != Choice::Auto)
        return choice == Choice::English;
    // Only the first language counts: a desktop set to German with English as a fallback keeps
    // the source texts, as it would for any language without a catalogue.
    return !uiLanguages.isEmpty() &&
           QLocale(uiLanguages.constFirst()).language() == QLocale::English;
}

Translation::Translation(Choice choice, const QStringList& uiLanguages) {
    if (!choosesEnglish(choice, uiLanguages)) {
        installQtCatalogue();
        return;
    }
    if (!m_translator.load(kEnglishCatalogue)) {
        qWarning("The English catalogue %s is missing; the window stays in Chinese",
                 qUtf8Printable(kEnglishCatalogue));
        return;
    }
    m_installed = QCoreApplication::installTranslator(&m_translator);
}

// Qt's texts are English at the source: only the Chinese window needs Qt's catalogue.
void Translation::installQtCatalogue() {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!m_qtTranslator.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                             QStringLiteral("_"), folder)) {
        qInfo("Qt's Chinese catalogue is not in %s; Qt's own dialogs stay in English",
              qUtf8Printable(folder));
        return;
    }
    m_qtInstalled = QCoreApplication::installTranslator(&m_qtTranslator);
}

Translation::~Translation() {
    if (m_installed)
        QCoreApplication::removeTranslator(&m_translator);
    if (m_qtInstalled)
        QCoreApplication::removeTranslator(&m_qtTranslator);
}

Language Translation::current() {
    // The catalogue names its own language: a text no other catalogue translates so.
    return QCoreApplication::translate("Translation", "zh") == QLatin1String("en")
               ? Language::English
               : Language::Chinese;
}
