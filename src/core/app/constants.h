#pragma once

#include <QString>
#include <QStringList>

// Program-wide constants, built during static initialisation and never
// changed afterwards (g_Lang excepted).
extern const QString g_AppName;
extern const QStringList g_ModelList;
extern const QString g_AppVersion;
extern const QString g_AppTitle;
extern const QString g_SettingKeyLang;
extern const QString g_SettingApp;

// Language code: 0 not chosen yet, 1 English, 2 Chinese. A mirror of the code
// SetLanguage holds, written by it alone.
extern int g_Lang;
