#include "core/language/toolkittranslation.h"

#include "core/language/languagecodes.h"
#include "core/language/setlanguage.h"

#include <QCoreApplication>

namespace {
// Debian's qttranslations5-l10n, embedded by the build.
const char *const kToolkitCatalogue = ":/translations/qtbase_zh_CN.qm";
} // namespace

ToolkitTranslation::ToolkitTranslation(QObject *parent)
    : QObject(parent)
{
    m_loaded = m_translator.load(QString::fromLatin1(kToolkitCatalogue));
    connect(SetLanguage::instance(), &SetLanguage::LanguageChaned, this,
            &ToolkitTranslation::apply);
    apply();
}

ToolkitTranslation::~ToolkitTranslation()
{
    QCoreApplication::removeTranslator(&m_translator);
}

void ToolkitTranslation::apply()
{
    // Only a code that installed the English catalogue shows English; every
    // other code, 0 and unknown ones included, shows the Chinese texts.
    const bool wanted = m_loaded && SetLanguage::instance()->currentLanguage() != kEnglish;
    // Installing twice would list the translator twice; a switch between
    // Chinese codes (2 and an unknown one) changes nothing here.
    if (wanted == m_installed)
        return;
    m_installed = wanted;
    if (wanted)
        QCoreApplication::installTranslator(&m_translator);
    else
        QCoreApplication::removeTranslator(&m_translator);
}
