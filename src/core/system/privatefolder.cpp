#include "core/system/privatefolder.h"

#include "core/system/foldertrust.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

bool PrivateFolder::prepare(const QString &folder)
{
    const QString clean = QDir::cleanPath(folder);
    if (folder.isEmpty() || !QDir().mkpath(QFileInfo(clean).path()))
        return false;
#ifdef Q_OS_WIN
    // The user's profile folders carry the user's rights; no other account
    // writes there.
    if (!QDir().mkpath(clean))
        return false;
    const QFileInfo info(clean);
    return !info.isSymLink() && info.isDir();
#else
    // Created with the user's rights alone, whatever the umask says.
    const QByteArray name = QFile::encodeName(clean);
    ::mkdir(name.constData(), 0700);
    struct stat st;
    if (::lstat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    // One an earlier version made with the default rights is the user's
    // own; it is narrowed to the user.
    FolderTrust::narrow(clean, FolderTrust::Openness::OwnerOnly);
    return FolderTrust::judge(clean) == FolderTrust::Verdict::Trusted;
#endif
}
