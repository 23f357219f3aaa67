/*
 * Empties the toolkit's plug-in search list in a static build, otherwise leaves it unchanged.
 */
#include "core/app/pluginfolders.h"

#include <QCoreApplication>

void PluginFolders::closeInStaticBuild()
{
#if defined(VXRTUNE_STATIC_QT)
    QCoreApplication::setLibraryPaths(QStringList());
#endif
}

QStringList PluginFolders::searched()
{
    return QCoreApplication::libraryPaths();
}
