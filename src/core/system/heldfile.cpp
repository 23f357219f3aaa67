#include "core/system/heldfile.h"

#ifdef Q_OS_WIN
#include <QDir>

#include <qt_windows.h>
#endif

HeldFile::~HeldFile()
{
    release();
}

bool HeldFile::hold(const QString &path)
{
    release();
#ifdef Q_OS_WIN
    // Read access with read sharing only: the system refuses every later
    // open for writing or deleting (a rename is one) while this handle
    // lives, and the start's own open, which asks to read and execute,
    // still goes through. A link is opened as itself and refused below.
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    HANDLE handle = ::CreateFileW(native.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(handle, &info)
        || (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
        ::CloseHandle(handle);
        return false;
    }
    m_handle = handle;
    return true;
#else
    Q_UNUSED(path)
    return true;
#endif
}

int HeldFile::links() const
{
#ifdef Q_OS_WIN
    BY_HANDLE_FILE_INFORMATION info;
    if (m_handle && ::GetFileInformationByHandle(static_cast<HANDLE>(m_handle), &info))
        return int(info.nNumberOfLinks);
#endif
    return 1;
}

bool HeldFile::isHeld() const
{
#ifdef Q_OS_WIN
    return m_handle != nullptr;
#else
    return false;
#endif
}

void HeldFile::release()
{
#ifdef Q_OS_WIN
    if (m_handle)
        ::CloseHandle(static_cast<HANDLE>(m_handle));
    m_handle = nullptr;
#endif
}
