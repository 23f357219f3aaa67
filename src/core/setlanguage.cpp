/*
 * One shared translator is loaded and installed for code 1 and removed for other codes, with the
 * signal sent last.
 */
#include "setlanguage.h"

#include <QCoreApplication>
#include <QTranslator>

namespace {
const char *const kEnglishCatalogue = ":/QT_English.qm";
} // namespace

SetLanguage *SetLanguage::instance()
{
    static SetLanguage *s_instance = nullptr;
    if (!s_instance)
        s_instance = new SetLanguage;
    return s_instance;
}

SetLanguage::SetLanguage()
    : m_translator(new QTranslator)
{
}

void SetLanguage::setLanguage(int lang)
{
    // The code starts at 0, so a first call with 0 sends no signal.
    if (lang == m_currentLang)
        return;

    if (lang == 1) {
        QCoreApplication::removeTranslator(m_translator);
        // A failed load keeps the current language; the translator stays out.
        if (!m_translator->load(QString::fromLatin1(kEnglishCatalogue)))
            return;
        QCoreApplication::installTranslator(m_translator);
    } else {
        QCoreApplication::removeTranslator(m_translator);
    }

    // Stored before the signal, so that slots reading currentLanguage() get the new code.
    m_currentLang = lang;
    emit LanguageChaned();
}
