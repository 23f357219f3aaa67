#include "toolinstaller.h"

#include "bundledigests.h"
#include "filesync.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {

// Reads of a bundle entry that cannot be mapped: large, as the copy is.
constexpr qint64 kChunkSize = 1024 * 1024;

// A copy is written in blocks of this size, so that a stop request is seen
// within a few milliseconds even on a slow disk.
constexpr qint64 kCopyBlockSize = 4 * 1024 * 1024;

// Readable and startable by everyone, writable by nobody. Windows maps the
// missing write bits to the read-only attribute and ignores the others.
constexpr QFileDevice::Permissions kCopyPermissions =
    QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser | QFileDevice::ExeUser
    | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;

// What this user needs to start the copy. Windows reports both for any
// readable .exe, so there the check always passes.
constexpr QFileDevice::Permissions kStartPermissions = QFileDevice::ReadUser | QFileDevice::ExeUser;

QString partFilePrefix(const QFileInfo &target)
{
    return QLatin1Char('.') + target.fileName() + QLatin1Char('.');
}

const QString kPartSuffix = QStringLiteral(".part");

// The bundle entry's digest first, then the copy's, as plain strings.
bool sameDigest(const QString &bundlePath, const QString &targetPath)
{
    const QString bundle = BundleDigests::digestOf(bundlePath);
    return bundle == BundleDigests::md5Hex(targetPath);
}

// A regular file itself at the path, not a link to one. Opening anything
// else could block (a FIFO waits for a writer) or never end (a device).
bool isRegularFile(const QString &path)
{
    const QFileInfo info(path);
    return !info.isSymLink() && info.isFile();
}

// Any entry at the path, a dangling link included.
bool isPresent(const QString &path)
{
    const QFileInfo info(path);
    return info.isSymLink() || info.exists();
}

bool canStart(const QString &path)
{
    return (QFile::permissions(path) & kStartPermissions) == kStartPermissions;
}

// Gives an identical copy back the bits it needs to start; false when that
// is refused (the copy belongs to another user, say).
bool restoreStartPermissions(const QString &path)
{
    // The "User" bits describe this process's access (root's included), not
    // the file's mode; passed back they would set the owner's write bit.
    constexpr QFileDevice::Permissions userBits =
        QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    return QFile::setPermissions(path, (QFile::permissions(path) & ~userBits) | kCopyPermissions)
        && canStart(path);
}

// An identical copy is kept when this user can start it, after its start
// bits are put back where needed; false when it must be replaced instead.
bool keepIdentical(const QString &path, ToolInstaller::Outcome *outcome)
{
    if (canStart(path)) {
        *outcome = ToolInstaller::Outcome::UpToDate;
        return true;
    }
    if (restoreStartPermissions(path)) {
        *outcome = ToolInstaller::Outcome::Repaired;
        return true;
    }
    return false;
}

// Streams the whole of source into sink; false when a read or write fails
// or a stop is requested.
bool copyContent(QFile &source, QFile &sink, const StopFlag *stop)
{
    const qint64 size = source.size();
    // Uncompressed bundle entries map straight from the executable.
    if (uchar *data = size > 0 ? source.map(0, size) : nullptr) {
        bool ok = true;
        for (qint64 done = 0; ok && done < size; done += kCopyBlockSize) {
            const qint64 n = qMin(kCopyBlockSize, size - done);
            ok = !stopRequested(stop)
                && sink.write(reinterpret_cast<const char *>(data) + done, n) == n;
        }
        source.unmap(data);
        return ok;
    }
    QByteArray buffer(kChunkSize, Qt::Uninitialized);
    for (;;) {
        if (stopRequested(stop))
            return false;
        const qint64 n = source.read(buffer.data(), buffer.size());
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (sink.write(buffer.constData(), n) != n)
            return false;
    }
}

// Temporary files of ours for this target: a copy being written by another
// launcher, or one left by a launcher that was killed while copying.
QStringList partFiles(const QFileInfo &target)
{
    return QDir(target.absolutePath())
        .entryList({partFilePrefix(target) + QLatin1Char('*') + kPartSuffix},
                   QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

QString ToolInstaller::extractionFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
        + QStringLiteral("/VXR_APP/");
}

QString ToolInstaller::targetPath(const QString &folder, const QString &model)
{
    return folder + model + QStringLiteral(".exe");
}

QString ToolInstaller::bundlePath(const QString &model)
{
    return QStringLiteral(":/exe/") + model + QStringLiteral(".exe");
}

bool ToolInstaller::ensureFolder(const QString &folder)
{
    QDir dir;
    // Any entry counts, a file included: then the copy fails later and the
    // start reports it. The trailing slash goes: on POSIX it makes a file at
    // that place look absent.
    if (dir.exists(QDir::cleanPath(folder)))
        return false;
    const bool created = dir.mkpath(folder);
    qDebug().noquote() << QStringLiteral("新建目录是否成功") << created;
    return true;
}

ToolInstaller::Outcome ToolInstaller::bringUpToDate(const QString &bundlePath,
                                                    const QString &targetPath, const StopFlag *stop,
                                                    int lockWaitMs)
{
    // Anything but a regular file (a link, a FIFO, a socket, a device, a
    // folder) is never a copy of ours: it is replaced without being opened,
    // and nothing is changed through it.
    //
    // The usual click finds an identical copy and writes nothing, so it does
    // not take turns with other launchers: the lock file costs a synced write
    // and a removal, a tenth of the digest itself. Reading without the lock
    // is safe because a copy under the tool's name is always complete: it is
    // renamed into place only when written. Leftover temporary files send
    // the click the locked way, which clears them.
    const QFileInfo target(targetPath);
    LauncherLock lock(target.absolutePath(), lockWaitMs);
    // A lock file left by a launcher killed while it held the lock is taken
    // over at once (and so removed when this call lets go); one that a
    // living launcher holds is left to it, without waiting.
    bool locked = lock.takeOverLeftover();
    bool knownDifferent = false;
    if (partFiles(target).isEmpty() && isRegularFile(targetPath)) {
        Outcome kept;
        if (sameDigest(bundlePath, targetPath) && keepIdentical(targetPath, &kept))
            return kept;
        // Different, or identical but not startable by this user: replaced.
        knownDifferent = true;
    }

    // Something is to be written: launchers take turns from here on.
    // Without the lock (a folder that cannot be written, say) the work goes
    // on alone; only the clean-up of temporary files needs the lock.
    if (!locked) {
        bool waited = false;
        const LauncherLock::Result result = lock.take(stop, &waited);
        if (result == LauncherLock::Result::Stopped)
            return Outcome::Cancelled;
        locked = result == LauncherLock::Result::Locked;
        // Another launcher held the lock: the copy may have changed until
        // it was ours, so what was read above no longer counts.
        if (waited)
            knownDifferent = false;
    }
    if (locked)
        removeLeftovers(targetPath);

    if (!isPresent(targetPath)) {
        switch (writeCopy(bundlePath, targetPath, stop)) {
        case Write::Done: return Outcome::Copied;
        case Write::Failed: return Outcome::CopyFailed;
        case Write::Stopped: return Outcome::Cancelled;
        }
    }

    const bool regular = isRegularFile(targetPath);
    Outcome kept;
    if (regular && !knownDifferent && sameDigest(bundlePath, targetPath)
        && keepIdentical(targetPath, &kept))
        return kept;

    if (regular) {
        // Clears the read-only attribute on Windows, where a read-only file
        // cannot be deleted.
        QFile::setPermissions(targetPath, QFile::permissions(targetPath)
                                              | QFileDevice::WriteOwner | QFileDevice::WriteUser);
    }
    // Unlinks a FIFO, socket or device node without opening it; a folder
    // stays, and its start then fails with the error box.
    if (!QFile::remove(targetPath))
        return Outcome::ReplaceFailed;
    switch (writeCopy(bundlePath, targetPath, stop)) {
    case Write::Done: return Outcome::Replaced;
    case Write::Failed: return Outcome::RewriteFailed;
    case Write::Stopped: return Outcome::Cancelled;
    }
    return Outcome::RewriteFailed;
}

// QSaveFile would sync the data and rename, but it does not sync the folder
// after the rename, and it names its temporary file itself, which the sweep
// of a killed launcher's leftovers (removeLeftovers) could not tell from a
// user's file. So the copy keeps its own temporary file and syncs it here.
ToolInstaller::Write ToolInstaller::writeCopy(const QString &bundlePath, const QString &targetPath,
                                              const StopFlag *stop)
{
    QFile source(bundlePath);
    if (!source.open(QIODevice::ReadOnly))
        return Write::Failed;

    const QFileInfo target(targetPath);
    QTemporaryFile part(target.absolutePath() + QLatin1Char('/') + partFilePrefix(target)
                        + QStringLiteral("XXXXXX") + kPartSuffix);
    if (!part.open())
        return Write::Failed;
    // The temporary file removes itself when this returns early.
    if (!copyContent(source, part, stop) || !part.flush())
        return stopRequested(stop) ? Write::Stopped : Write::Failed;
    // The data is on the disk before the rename publishes it; a file system
    // that cannot sync is accepted, as QSaveFile accepts it.
    FileSync::syncFile(part);
    part.close();

    const QString partPath = part.fileName();
#ifdef Q_OS_WIN
    // The platforms differ here. QTemporaryFile::close() keeps the file open,
    // and Windows cannot rename a file that is open without delete sharing;
    // QTemporaryFile::rename really closes it first, but on Linux it would
    // act on the unnamed file differently. On Windows the read-only attribute
    // follows the rename, as in QFile::copy: the copy is complete and
    // startable either way, as Windows needs no execute bit.
    part.setAutoRemove(false);
    if (!part.rename(targetPath)) {
        QFile::remove(partPath);
        return Write::Failed;
    }
    QFile::setPermissions(targetPath, kCopyPermissions);
    FileSync::syncFolder(target.absolutePath());
    return Write::Done;
#endif
    // The permissions are final before the file takes the tool's name, so a
    // copy under that name is always complete and startable.
    if (!QFile::setPermissions(partPath, kCopyPermissions))
        return Write::Failed;
    part.setAutoRemove(false);
    if (QFile::rename(partPath, targetPath)) {
        // The rename itself reaches the disk with the folder's entries.
        FileSync::syncFolder(target.absolutePath());
        return Write::Done;
    }
    QFile::setPermissions(partPath, kCopyPermissions | QFileDevice::WriteOwner);
    QFile::remove(partPath);
    return Write::Failed;
}

void ToolInstaller::removeLeftovers(const QString &targetPath)
{
    // Temporary files of a launcher that was killed while copying. Called
    // only under the lock, when no other launcher can be writing one.
    const QFileInfo target(targetPath);
    const QDir folder(target.absolutePath());
    for (const QString &name : partFiles(target)) {
        const QString path = folder.filePath(name);
        // A link is removed as it is; making it writable would change its target.
        if (!QFileInfo(path).isSymLink())
            QFile::setPermissions(path, kCopyPermissions | QFileDevice::WriteOwner);
        QFile::remove(path);
    }
}
