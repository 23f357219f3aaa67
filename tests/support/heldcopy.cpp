/*
 * Has the installer write a copy and hold it in a HeldFile, then tries to rename, delete and open
 * it for writing through plain Win32 calls. An attempt that succeeds, or fails with anything but a
 * sharing violation, adds an entry to the result. At the end the hold is released and a rename
 * must succeed, which ties the earlier refusals to the hold.
 */
#include "heldcopy.h"

#include "core/install/toolinstaller.h"
#include "core/system/heldfile.h"

#ifdef Q_OS_WIN
#include <QDir>
#include <QFile>

#include <qt_windows.h>

#include <string>

namespace {

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reads the thread's last error itself, so call it right after the failed call, before another API
// call can replace the code.
QString refusedOtherwise(const char *what)
{
    return QStringLiteral("%1 refused with error %2, not as shared access")
        .arg(QLatin1String(what))
        .arg(::GetLastError());
}

} // namespace
#endif

QStringList heldCopyBreaches(const QString &bundlePath, const QString &copyPath)
{
#ifdef Q_OS_WIN
    HeldFile held;
    const ToolInstaller::Outcome outcome = ToolInstaller::bringUpToDate(
        bundlePath, copyPath, nullptr, LauncherLock::kDefaultWaitMs, nullptr, &held);
    if (outcome != ToolInstaller::Outcome::Copied || !held.isHeld())
        return {QStringLiteral("the file work did not write and hold the copy (outcome %1)")
                    .arg(int(outcome))};

    // Another process would make the same calls.
    QStringList breaches;
    const std::wstring path = QDir::toNativeSeparators(copyPath).toStdWString();
    const std::wstring moved =
        QDir::toNativeSeparators(copyPath + QStringLiteral(".moved")).toStdWString();
    if (::MoveFileExW(path.c_str(), moved.c_str(), MOVEFILE_REPLACE_EXISTING))
        breaches << QStringLiteral("renamed");
    else if (::GetLastError() != ERROR_SHARING_VIOLATION)
        breaches << refusedOtherwise("the rename");
    // Without the read-only attribute only the hold stands in the way.
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    // If the rename above went through, nothing is left at this path: the delete then fails with
    // error 2, file not found, and adds a second entry.
    if (::DeleteFileW(path.c_str()))
        breaches << QStringLiteral("removed");
    else if (::GetLastError() != ERROR_SHARING_VIOLATION)
        breaches << refusedOtherwise("the removal");
    // Shares everything, so a sharing violation comes from what the holder refuses to share, not
    // from this request.
    HANDLE writer = ::CreateFileW(path.c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    if (writer != INVALID_HANDLE_VALUE) {
        breaches << QStringLiteral("opened for writing");
        ::CloseHandle(writer);
    } else if (::GetLastError() != ERROR_SHARING_VIOLATION) {
        breaches << refusedOtherwise("the open for writing");
    }
    if (contentOf(copyPath) != contentOf(bundlePath))
        breaches << QStringLiteral("its bytes differ from the bundle entry");

    // Let go, the copy is anyone's again: the trial itself was sound.
    held.release();
    // No replace flag here, so a file already at the .moved path also makes this fail.
    if (!::MoveFileExW(path.c_str(), moved.c_str(), 0))
        breaches << QStringLiteral("still refused once let go (error %1)").arg(::GetLastError());
    return breaches;
#else
    Q_UNUSED(bundlePath)
    Q_UNUSED(copyPath)
    return {QStringLiteral("nothing is held on this system")};
#endif
}
