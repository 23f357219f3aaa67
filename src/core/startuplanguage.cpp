#include "startuplanguage.h"

#include "constants.h"
#include "setlanguage.h"

#include <QLocale>
#include <QSettings>

#include <new>

void applyStartupLanguage(QSettings &settings)
{
    // An absent key or a value that is not a number reads as 0.
    g_Lang = 0;
    try {
        g_Lang = settings.value(g_SettingKeyLang).toInt();
    } catch (const std::bad_alloc &) {
        // A value stored as a serialised toolkit type is decoded when its
        // section is read; a damaged one can claim a list of thousands of
        // millions of entries, whose allocation throws. Unusable: reads as 0.
    }
    SetLanguage *language = SetLanguage::instance();

    if (g_Lang == 0)
        g_Lang = QLocale().language() == QLocale::Chinese ? 2 : 1;
    if (g_Lang == 1)
        language->setLanguage(1);
}
