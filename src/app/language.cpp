/*
 * Chooses the window's language from an option or the system's list, and keeps the English
 * translator installed for the lifetime of a Translation object.
 */
#include "app/language.h"

#include <QCoreApplication>
#include <QLocale>

namespace vorn::app {

std::optional<Language> parseLanguage(std::string_view name)
{
    if (name == "zh")
        return Language::Chinese;
    if (name == "en")
        return Language::English;
    return std::nullopt;
}

Language languageFor(const QStringList& uiLanguages)
{
    // "zh", "zh-CN", "zh-Hans-CN", "zh-TW": the language alone decides.
    return QLocale(uiLanguages.value(0)).language() == QLocale::Chinese ? Language::Chinese : Language::English;
}

Translation::Translation(Language language)
{
    // loaded_ stays true from its initialiser, so Chinese never counts as a missing translation.
    if (language == Language::Chinese)
        return; // the source texts
    // Built in by qt_add_translations (src/app/CMakeLists.txt).
    loaded_ = translator_.load(QStringLiteral(":/i18n/vorn-screenshot_en.qm"));
    installed_ = loaded_ && QCoreApplication::installTranslator(&translator_);
}

Translation::~Translation()
{
    // Runs before translator_ is destroyed, so the application keeps no pointer to it.
    if (installed_)
        QCoreApplication::removeTranslator(&translator_);
}

} // namespace vorn::app
