#pragma once
// The window's language. Its texts are written in Chinese in the code, the source texts of
// Qt's translation; English comes from the translation built into the program
// (translations/vorn-screenshot_en.ts). Console lines and serial.ini are the same in both.

#include <QStringList>
#include <QTranslator>

#include <optional>
#include <string_view>

namespace vorn::app {

enum class Language { Chinese, English };

// "zh" or "en", as --lang takes them; nullopt for anything else.
std::optional<Language> parseLanguage(std::string_view name);

// Chinese when the first of the system's UI languages (QLocale::uiLanguages(), the most
// preferred first) is a Chinese one; English for any other, and for none.
Language languageFor(const QStringList& uiLanguages);

// The texts of one language, in force for the application's tr() calls while this object
// lives. Needs the QCoreApplication; texts already shown do not change.
class Translation {
public:
    explicit Translation(Language language);
    ~Translation();
    Translation(const Translation&) = delete;
    Translation& operator=(const Translation&) = delete;

    // False when English was asked for and the build holds no English texts.
    bool loaded() const { return loaded_; }

private:
    QTranslator translator_;
    bool loaded_ = true;
    bool installed_ = false;
};

} // namespace vorn::app
