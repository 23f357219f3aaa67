#pragma once

#include <QStringList>

// The folders the toolkit searches for plug-in DLLs.
//
// A statically linked toolkit carries every plug-in the program uses
// (staticplugins.cpp), yet it still searches the folder it was built for,
// whose name is compiled in, and loads a plug-in DLL it finds there when the
// program starts. On Windows that name is a folder on the system drive that
// any account may create; the program's own folder holds no plug-ins either.
// So a static build searches none. A shared toolkit keeps its own folders.
class PluginFolders
{
public:
    // Before the application object (its construction loads the platform
    // plug-in) and again after it (the construction adds the program's folder).
    static void closeInStaticBuild();
    // The folders searched now, for the report.
    static QStringList searched();
};
