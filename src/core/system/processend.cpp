#include "core/system/processend.h"

#include <QtGlobal>

#include <cstdlib>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

void ProcessEnd::now(int code)
{
#ifdef Q_OS_WIN
    // Not ExitProcess: it runs the libraries' detach code under the loader
    // lock, which a thread inside CreateProcess may hold.
    ::TerminateProcess(::GetCurrentProcess(), UINT(code));
#endif
    // Not exit(): its handlers would destroy what the blocked thread uses.
    std::_Exit(code);
}
