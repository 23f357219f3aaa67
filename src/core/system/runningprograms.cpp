#include "core/system/runningprograms.h"

#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_WIN
// The process list from kernel32 (Windows 7 and later), not psapi.dll.
#define PSAPI_VERSION 2
#include <qt_windows.h>
#include <psapi.h>

#include <vector>
#endif

namespace {

// Windows' paths differ in case only as spellings of one path.
#ifdef Q_OS_WIN
constexpr Qt::CaseSensitivity kPathCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity kPathCase = Qt::CaseSensitive;
#endif

} // namespace

RunningPrograms::RunningPrograms()
{
#ifdef Q_OS_WIN
    // Each process's image path, as far as this user may ask for it.
    std::vector<DWORD> ids(4096);
    DWORD bytes = 0;
    if (!EnumProcesses(ids.data(), DWORD(ids.size() * sizeof(DWORD)), &bytes))
        return;
    ids.resize(bytes / sizeof(DWORD));
    for (const DWORD id : ids) {
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
        if (!process)
            continue;
        wchar_t name[MAX_PATH * 4];
        DWORD size = DWORD(sizeof(name) / sizeof(name[0]));
        if (QueryFullProcessImageNameW(process, 0, name, &size))
            m_paths.append(QDir::cleanPath(
                QDir::fromNativeSeparators(QString::fromWCharArray(name, int(size)))));
        CloseHandle(process);
    }
#else
    // The system's own link to each process's program; another user's
    // processes do not let it be read.
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool isProcess = false;
        entry.toLongLong(&isProcess);
        if (!isProcess)
            continue;
        const QString program =
            QFileInfo(QStringLiteral("/proc/") + entry + QStringLiteral("/exe")).symLinkTarget();
        if (!program.isEmpty())
            m_paths.append(QDir::cleanPath(program));
    }
#endif
}

bool RunningPrograms::runs(const QString &program) const
{
    return m_paths.contains(QDir::cleanPath(QDir::fromNativeSeparators(program)), kPathCase);
}
