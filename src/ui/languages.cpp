/*
 * Decides the interface language from an option or the locale variables, and keeps the one
 * translator that language needs installed for the lifetime of an InterfaceLanguage.
 */
#include "ui/languages.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <string>

namespace lumagrid::ui {

namespace {

// An unset variable comes back as an empty string, which ChooseLanguage treats as not set.
std::string Environment(const char* name) {
    return qgetenv(name).toStdString();
}

} // namespace

Language ChooseLanguage(std::string_view option, std::string_view lcAll, std::string_view lcMessages,
                        std::string_view lang) {
    if (option == "en") {
        return Language::English;
    }
    if (option == "zh") {
        return Language::Chinese;
    }
    // POSIX order: the first of these that is set names the locale of messages.
    const std::string_view locale = !lcAll.empty() ? lcAll : !lcMessages.empty() ? lcMessages : lang;
    // The third character is checked too: "en_GB" and "en.UTF-8" match, "eng" does not.
    const bool english = locale == "en" || locale.substr(0, 3) == "en_" || locale.substr(0, 3) == "en.";
    return english ? Language::English : Language::Chinese;
}

Language ChooseLanguage(std::string_view option) {
    // The temporary strings live until the call returns, so the views of them hold throughout.
    return ChooseLanguage(option, Environment("LC_ALL"), Environment("LC_MESSAGES"), Environment("LANG"));
}

InterfaceLanguage::InterfaceLanguage(Language language) : language_(language) {
    if (language == Language::Chinese) {
        // The texts are written in Chinese; only Qt's own texts need a translation.
        complete_ = Install(qtTranslator_, QStringLiteral("qt_zh_CN"),
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    } else {
        // Qt's own texts are English already.
        complete_ = Install(ownTranslator_, QStringLiteral("lumagrid_en"), QStringLiteral(":/i18n"));
    }
}

InterfaceLanguage::~InterfaceLanguage() {
    // A slot is empty when its language was not chosen or its load failed.
    for (auto* slot : {&qtTranslator_, &ownTranslator_}) {
        if (*slot) {
            QCoreApplication::removeTranslator(slot->get());
        }
    }
}

bool InterfaceLanguage::Install(std::unique_ptr<QTranslator>& slot, const QString& file,
                                const QString& directory) {
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(file, directory)) {
        return false;
    }
    // The application does not take ownership, so the slot must keep the translator alive. Moving
    // the unique_ptr leaves the object where it is, and the installed pointer stays valid.
    QCoreApplication::installTranslator(translator.get());
    slot = std::move(translator);
    return true;
}

} // namespace lumagrid::ui
