#include "core/system/foldertrust.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifndef Q_OS_WIN
bool othersMayWrite(const struct stat &st)
{
    return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

bool userOrRoot(uid_t uid)
{
    return uid == ::geteuid() || uid == 0;
}

// Judges the levels of an absolute, clean path from the root down, up to the
// first one that is not there (or is no folder): those the launcher creates.
FolderTrust::Verdict judgeChain(const QString &path)
{
    QStringList levels;
    for (QString level = path;; level = QFileInfo(level).path()) {
        levels.prepend(level);
        if (QFileInfo(level).isRoot() || level == QFileInfo(level).path())
            break;
    }
    for (int i = 0; i < levels.size(); ++i) {
        const QByteArray name = QFile::encodeName(levels.at(i));
        struct stat entry;
        struct stat folder;
        if (::lstat(name.constData(), &entry) != 0 || ::stat(name.constData(), &folder) != 0
            || !S_ISDIR(folder.st_mode))
            break;
        const bool last = i == levels.size() - 1;
        // A link is as safe as the folder it stands in, provided its owner
        // cannot swap it there.
        if (!userOrRoot(entry.st_uid) || !userOrRoot(folder.st_uid))
            return FolderTrust::Verdict::SharedFolder;
        if (last) {
            if (folder.st_uid != ::geteuid() || othersMayWrite(folder))
                return FolderTrust::Verdict::SharedFolder;
        } else if (othersMayWrite(folder) && !(folder.st_mode & S_ISVTX)) {
            return FolderTrust::Verdict::SharedFolder;
        }
    }
    return FolderTrust::Verdict::Trusted;
}
#endif

} // namespace

FolderTrust::Verdict FolderTrust::judge(const QString &folder, const QString &copyPath)
{
#ifdef Q_OS_WIN
    Q_UNUSED(folder)
    Q_UNUSED(copyPath)
    return Verdict::Trusted;
#else
    const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (judgeChain(path) != Verdict::Trusted)
        return Verdict::SharedFolder;
    const QString real = QFileInfo(path).canonicalFilePath();
    if (!real.isEmpty() && real != path && judgeChain(real) != Verdict::Trusted)
        return Verdict::SharedFolder;
    struct stat copy;
    if (!copyPath.isEmpty() && ::lstat(QFile::encodeName(copyPath).constData(), &copy) == 0
        && copy.st_uid != ::geteuid())
        return Verdict::ForeignCopy;
    return Verdict::Trusted;
#endif
}

void FolderTrust::narrow(const QString &folder, Openness openness)
{
#ifdef Q_OS_WIN
    // The user's profile folders are the user's alone by their rights.
    Q_UNUSED(folder)
    Q_UNUSED(openness)
#else
    const int fd = ::open(QFile::encodeName(QDir::cleanPath(folder)).constData(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    const mode_t kept = openness == Openness::OwnerOnly ? 0700 : 07755;
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & ~kept & 07777) != 0)
        ::fchmod(fd, st.st_mode & kept);
    ::close(fd);
#endif
}
