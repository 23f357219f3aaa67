#include "core/app/constants.h"

#include "vxrtune_version.h"

// Defined in one unit so that g_AppTitle is built after the two strings it joins.
const QString g_AppName = QStringLiteral("VXRTUNE");
const QStringList g_ModelList = {
    QStringLiteral("TR310AMP"), QStringLiteral("TR520AMP"), QStringLiteral("TR740AMP"),
    QStringLiteral("TR741"),    QStringLiteral("TR7150"),   QStringLiteral("MXR2008"),
};
const QString g_AppVersion = QStringLiteral(VXRTUNE_VERSION_LABEL); // "V1.14", from the project version
const QString g_AppTitle = g_AppName + QLatin1Char(' ') + g_AppVersion;
const QString g_SettingKeyLang = QStringLiteral("Lang");
const QString g_SettingApp = QStringLiteral("Setting");

int g_Lang = 0;
