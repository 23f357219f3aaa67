#include "core/app/constants.h"

#include "vxrtune_facts.h"

// The values come from the top CMakeLists.txt through the generated header.
// Defined in one unit so that g_AppTitle is built after the two strings it joins.
const QString g_AppName = QStringLiteral(VXRTUNE_APP_NAME);
const QStringList g_ModelList = {
    QStringLiteral(VXRTUNE_MODEL_1), QStringLiteral(VXRTUNE_MODEL_2),
    QStringLiteral(VXRTUNE_MODEL_3), QStringLiteral(VXRTUNE_MODEL_4),
    QStringLiteral(VXRTUNE_MODEL_5), QStringLiteral(VXRTUNE_MODEL_6),
};
const QString g_AppVersion = QStringLiteral(VXRTUNE_VERSION_LABEL);
const QString g_AppTitle = g_AppName + QLatin1Char(' ') + g_AppVersion;
const QString g_SettingKeyLang = QStringLiteral("Lang");
const QString g_SettingApp = QStringLiteral(VXRTUNE_SETTINGS_APPLICATION);

int g_Lang = 0;
