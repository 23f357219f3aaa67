/*
 * Each method picks its system's branch at compile time, so callers can use both everywhere
 * without platform checks of their own.
 */
#include "core/system/desktopsession.h"

#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

QString DesktopSession::sessionFolder()
{
#ifdef Q_OS_WIN
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#else
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
#endif
}

void DesktopSession::letOthersComeToFront()
{
#ifdef Q_OS_WIN
    ::AllowSetForegroundWindow(ASFW_ANY);
#endif
}
