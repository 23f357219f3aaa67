#include "launchdiagnosis.h"

#include "fileentry.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#ifdef Q_OS_WIN
// Windows differs here: the toolkit reads a folder's access rights only while
// this counter is above zero (otherwise only the read-only attribute, which
// does not keep files out of a folder).
extern Q_CORE_EXPORT int qt_ntfs_permission_lookup;
#endif

namespace {

using Cause = LaunchDiagnosis::Cause;

bool takesNewFiles(const QString &folder)
{
#ifdef Q_OS_WIN
    ++qt_ntfs_permission_lookup;
    const bool writable = QFileInfo(folder).isWritable();
    --qt_ntfs_permission_lookup;
    return writable;
#else
    return QFileInfo(folder).isWritable();
#endif
}

// The copy could not be written: a folder that refuses new files, then a
// disk without room for the tool, explain it.
Cause writeFailure(const QString &folder, const QString &bundlePath)
{
    if (!takesNewFiles(folder))
        return Cause::CopyDenied;
    const QStorageInfo storage(folder);
    if (storage.isValid() && storage.bytesAvailable() < QFileInfo(bundlePath).size())
        return Cause::CopyNoSpace;
    return Cause::CopyFailed;
}

} // namespace

LaunchDiagnosis::Finding LaunchDiagnosis::diagnose(const QString &folder, const QString &targetPath,
                                                   const QString &bundlePath,
                                                   ToolInstaller::Outcome outcome)
{
    // Without the trailing slash: on POSIX it makes a file look absent.
    const QString folderPath = QDir::cleanPath(folder);
    const QFileInfo folderInfo(folderPath);
    if (ToolInstaller::unreadableName(folder))
        return {Cause::FolderNameUnreadable, folderPath};
    if (!isPresent(folderInfo)) {
        // Creating it failed: a file where it or one of its parents should
        // be (the Documents folder itself, say), or a parent refusing it.
        for (QFileInfo level(folderInfo.absolutePath()); !level.isRoot();
             level.setFile(level.absolutePath())) {
            if (isPresent(level))
                return level.isDir() ? Finding{Cause::FolderDenied, folderPath}
                                     : Finding{Cause::FolderIsFile, level.absoluteFilePath()};
        }
        return {Cause::FolderDenied, folderPath};
    }
    if (!folderInfo.isDir())
        return {Cause::FolderIsFile, folderPath};

    switch (outcome) {
    case ToolInstaller::Outcome::CopyFailed:
    case ToolInstaller::Outcome::RewriteFailed:
        return {writeFailure(folderPath, bundlePath), targetPath};
    case ToolInstaller::Outcome::ReplaceFailed:
        return {Cause::CopyNameInUse, targetPath};
    default:
        break;
    }

    const QFileInfo target(targetPath);
    if (!isPresent(target))
        return {Cause::ToolMissing, targetPath};
    if (target.isDir())
        return {Cause::CopyNameInUse, targetPath};
    if (!target.isExecutable())
        return {Cause::ToolNotExecutable, targetPath};
    return {Cause::StartFailed, targetPath};
}
