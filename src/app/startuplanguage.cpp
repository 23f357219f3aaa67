#include "startuplanguage.h"

#include "constants.h"
#include "setlanguage.h"

#include <QLocale>
#include <QSettings>

void applyStartupLanguage(QSettings &settings)
{
    // An absent key or a value that is not a number reads as 0.
    g_Lang = settings.value(g_SettingKeyLang).toInt();
    SetLanguage *language = SetLanguage::instance();

    if (g_Lang == 0)
        g_Lang = QLocale().language() == QLocale::Chinese ? 2 : 1;
    if (g_Lang == 1)
        language->setLanguage(1);
}
