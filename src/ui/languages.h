#pragma once

#include <QString>

#include <memory>
#include <string_view>

class QTranslator;

// The interface's language. Every text of the interface is written in Chinese in the code; English comes
// from the built-in translation (translations/lumagrid_en.ts), and Qt's own dialogs (file chooser, colour
// chooser, message box buttons) speak Chinese through Qt's translations installed with the system.
namespace lumagrid::ui {

enum class Language { Chinese, English };

// The language a program starts in: `option` is the --lang value ("zh", "en" or empty). Without one, the
// locale that messages follow (LC_ALL, else LC_MESSAGES, else LANG) decides: English for "en" and "en_*",
// Chinese for everything else, "C" and an empty locale included.
Language ChooseLanguage(std::string_view option, std::string_view lcAll, std::string_view lcMessages,
                        std::string_view lang);
// The same with the process's environment.
Language ChooseLanguage(std::string_view option);

// While it exists, the application speaks `language`: it installs the translators on construction and
// removes them on destruction. Make it after the QApplication and before the first window.
// User-interface thread only.
class InterfaceLanguage {
public:
    explicit InterfaceLanguage(Language language);
    ~InterfaceLanguage();
    InterfaceLanguage(const InterfaceLanguage&) = delete;
    InterfaceLanguage& operator=(const InterfaceLanguage&) = delete;

    Language language() const { return language_; }
    // false when a translation the language needs was not found (its texts then stay as written).
    bool complete() const { return complete_; }

private:
    bool Install(std::unique_ptr<QTranslator>& slot, const QString& file, const QString& directory);

    Language language_;
    bool complete_ = true;
    std::unique_ptr<QTranslator> qtTranslator_;
    std::unique_ptr<QTranslator> ownTranslator_;
};

} // namespace lumagrid::ui
