#include "core/install/toolinstaller.h"

#include "core/install/bundledigests.h"
#include "core/system/fileentry.h"
#include "core/system/filesync.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThread>

#include <memory>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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

QString partFilePrefix(const QFileInfo &target)
{
    return QLatin1Char('.') + target.fileName() + QLatin1Char('.');
}

const QString kPartSuffix = QStringLiteral(".part");

// A Windows scanner or indexer can hold the old copy open for a moment; the
// replacing rename is tried again for about this long.
constexpr int kReplaceRetryMs = 2000;
constexpr int kReplaceStepMs = 50;

enum class Check { Absent, Same, Different, Stopped };

#ifndef Q_OS_WIN
// Whether this process may read and start a file of this status, as the
// system decides it for exec (root: any execute bit).
bool canStart(const struct stat &st)
{
    if (::geteuid() == 0)
        return (st.st_mode & 0111) != 0;
    mode_t need = 0005;
    if (st.st_uid == ::geteuid()) {
        need = 0500;
    } else {
        bool member = st.st_gid == ::getegid();
        gid_t groups[256];
        const int count = ::getgroups(256, groups);
        for (int i = 0; !member && i < count; ++i)
            member = groups[i] == st.st_gid;
        if (member)
            need = 0050;
    }
    return (st.st_mode & need) == need;
}
#endif

// The digest of an open copy against the bundle entry's.
Check compareDigest(QFile &copy, const QString &bundlePath, const StopFlag *stop)
{
    const QString digest = BundleDigests::md5Hex(copy, stop);
    if (stopRequested(stop))
        return Check::Stopped;
    return digest == BundleDigests::digestOf(bundlePath) ? Check::Same : Check::Different;
}

// Looks at what stands at the copy's place and whether it is the bundle
// entry's copy, acting only on what was looked at. On POSIX the copy is
// opened without following a link and without waiting (a FIFO would wait
// for a writer), the open file's own status says whether it is a regular
// file, and everything after works on that open file. A copy of another
// size differs without being read. An identical copy that this user cannot
// start gets its read and execute bits back (Repaired), or differs.
Check checkCopy(const QString &bundlePath, const QString &targetPath, const StopFlag *stop,
                ToolInstaller::Outcome *kept)
{
    const qint64 bundleSize = QFileInfo(bundlePath).size();
#ifdef Q_OS_WIN
    const QFileInfo info(targetPath);
    if (!info.isSymLink() && !info.exists())
        return Check::Absent;
    if (info.isSymLink() || !info.isFile() || info.size() != bundleSize)
        return Check::Different;
    QFile copy(targetPath);
    if (!copy.open(QIODevice::ReadOnly))
        return Check::Different;
    if (const Check digest = compareDigest(copy, bundlePath, stop); digest != Check::Same)
        return digest;
    // Windows needs no execute bit: a readable copy starts.
    *kept = ToolInstaller::Outcome::UpToDate;
    return Check::Same;
#else
    const int fd = ::open(QFile::encodeName(targetPath).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? Check::Absent : Check::Different; // a link, a socket, unreadable
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || qint64(st.st_size) != bundleSize)
        return Check::Different;
    QFile copy;
    if (!copy.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return Check::Different;
    if (const Check digest = compareDigest(copy, bundlePath, stop); digest != Check::Same)
        return digest;
    if (canStart(st)) {
        *kept = ToolInstaller::Outcome::UpToDate;
        return Check::Same;
    }
    // Back the bits it needs to start, on the file that was digested; refused
    // for a copy of another user's, which is then replaced.
    if (::fchmod(fd, (st.st_mode & 07777) | 0555) == 0 && ::fstat(fd, &st) == 0 && canStart(st)) {
        *kept = ToolInstaller::Outcome::Repaired;
        return Check::Same;
    }
    return Check::Different;
#endif
}

// Gives the temporary file its final permissions on its open handle, before
// it has a name that anyone could reach.
bool setCopyPermissions(QTemporaryFile &part)
{
#ifdef Q_OS_WIN
    // Windows applies the read-only attribute by name; the file is still
    // under its temporary name here.
    return part.setPermissions(kCopyPermissions);
#else
    return ::fchmod(part.handle(), 0555) == 0;
#endif
}

// Puts the complete temporary file in the copy's place in one step, so that
// the name holds the old copy or the new one at every instant, never none.
// A refused replace leaves the old copy as it was and returns the system's
// refusal; success returns none.
SystemError replaceByRename(const QString &partPath, const QString &targetPath)
{
#ifdef Q_OS_WIN
    // The platforms differ here: POSIX rename replaces a file whatever its
    // mode; Windows refuses to replace a read-only file, and a scanner or an
    // indexer may hold the old copy open for a moment (errors 5 and 32). So
    // the attribute is cleared first, the replacing move is retried for a
    // while, and a final refusal (a copy that runs) puts the attribute back.
    const std::wstring from = QDir::toNativeSeparators(partPath).toStdWString();
    const std::wstring to = QDir::toNativeSeparators(targetPath).toStdWString();
    const DWORD attributes = ::GetFileAttributesW(to.c_str());
    const bool readOnly =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
    if (readOnly)
        ::SetFileAttributesW(to.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    QElapsedTimer timer;
    timer.start();
    SystemError error;
    for (;;) {
        error = SystemSteps::refusal(SystemError::Step::Replace, targetPath);
        if (!error.isSet()
            && ::MoveFileExW(from.c_str(), to.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return {};
        if (!error.isSet())
            error = SystemError::last(SystemError::Step::Replace);
        const bool held = error.domain == SystemError::Domain::Windows
            && (error.code == ERROR_ACCESS_DENIED || error.code == ERROR_SHARING_VIOLATION);
        if (!held || timer.hasExpired(kReplaceRetryMs))
            break;
        QThread::msleep(kReplaceStepMs);
    }
    if (readOnly)
        ::SetFileAttributesW(to.c_str(), attributes);
    return error;
#else
    // A folder at the copy's place refuses; anything else is replaced
    // without being opened.
    if (const SystemError refusal = SystemSteps::refusal(SystemError::Step::Replace, targetPath);
        refusal.isSet())
        return refusal;
    if (::rename(QFile::encodeName(partPath).constData(), QFile::encodeName(targetPath).constData())
        == 0)
        return {};
    return SystemError::last(SystemError::Step::Replace);
#endif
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

QString ToolInstaller::fallbackFolder()
{
    // Qt's generic data folder is the local application data folder on
    // Windows (never roamed, never redirected to a share) and
    // ~/.local/share elsewhere.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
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

bool ToolInstaller::ensureFolder(const QString &folder, SystemError *error)
{
    QDir dir;
    // Any entry counts, a file included: then the copy fails later and the
    // start reports it. The trailing slash goes: on POSIX it makes a file at
    // that place look absent.
    if (dir.exists(QDir::cleanPath(folder)))
        return false;
    bool created = false;
    if (!unreadableName(folder)) {
        SystemError refused = SystemSteps::refusal(SystemError::Step::Folder, folder);
        created = !refused.isSet() && dir.mkpath(folder);
        if (!created && !refused.isSet())
            refused = SystemError::last(SystemError::Step::Folder);
        if (!created && error)
            *error = refused;
    }
    qDebug().noquote() << QStringLiteral("新建目录是否成功") << created;
    return true;
}

bool ToolInstaller::unreadableName(const QString &folder)
{
    // The replacement character stands for bytes that were not valid UTF-8;
    // it can also be a real character of a name, which then exists.
    const QString path = QDir::cleanPath(folder);
    if (!path.contains(QChar::ReplacementCharacter))
        return false;
    for (QFileInfo level(path); !level.isRoot(); level.setFile(level.absolutePath())) {
        if (isPresent(level))
            return !level.absoluteFilePath().contains(QChar::ReplacementCharacter);
    }
    return true;
}

ToolInstaller::Outcome ToolInstaller::bringUpToDate(const QString &bundlePath,
                                                    const QString &targetPath, const StopFlag *stop,
                                                    int lockWaitMs, SystemError *error)
{
    SystemError ignored;
    if (!error)
        error = &ignored;
    // Anything but a regular file (a link, a FIFO, a socket, a device, a
    // folder) is never a copy of ours: it is replaced without being opened,
    // and nothing is changed through it.
    //
    // The usual click finds an identical copy and writes nothing, so it does
    // not take turns with other launchers: the lock file costs a synced write
    // and a removal, a tenth of the digest itself. Reading without the lock
    // is safe because a copy under the tool's name is always complete: it
    // takes the name by a rename only when written. Leftover temporary files
    // send the click the locked way, which clears them.
    const QFileInfo target(targetPath);
    LauncherLock lock(target.absolutePath(), lockWaitMs);
    // A lock file left by a launcher killed while it held the lock is taken
    // over at once (and so removed when this call lets go); one that a
    // living launcher holds is left to it, without waiting.
    bool locked = lock.takeOverLeftover();
    bool knownDifferent = false;
    Outcome kept;
    if (partFiles(target).isEmpty()) {
        switch (checkCopy(bundlePath, targetPath, stop, &kept)) {
        case Check::Same: return kept;
        case Check::Stopped: return Outcome::Cancelled;
        case Check::Different: knownDifferent = true; break;
        case Check::Absent: break;
        }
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
        switch (writeCopy(bundlePath, targetPath, stop, error)) {
        case Write::Done: return Outcome::Copied;
        case Write::Failed:
        case Write::NameRefused: return Outcome::CopyFailed;
        case Write::Stopped: return Outcome::Cancelled;
        }
    }

    if (!knownDifferent) {
        switch (checkCopy(bundlePath, targetPath, stop, &kept)) {
        case Check::Same: return kept;
        case Check::Stopped: return Outcome::Cancelled;
        case Check::Different:
        case Check::Absent: break;
        }
    }

    // The old copy stays under its name until the new one replaces it whole.
    switch (writeCopy(bundlePath, targetPath, stop, error)) {
    case Write::Done: return Outcome::Replaced;
    case Write::Failed: return Outcome::RewriteFailed;
    case Write::NameRefused: return Outcome::ReplaceFailed;
    case Write::Stopped: return Outcome::Cancelled;
    }
    return Outcome::RewriteFailed;
}

bool ToolInstaller::failed(Outcome outcome)
{
    switch (outcome) {
    case Outcome::CopyFailed:
    case Outcome::ReplaceFailed:
    case Outcome::RewriteFailed:
    case Outcome::Cancelled:
        return true;
    default:
        return false;
    }
}

// QSaveFile would sync the data and rename, but it does not sync the folder
// after the rename, and it names its temporary file itself, which the sweep
// of a killed launcher's leftovers (removeLeftovers) could not tell from a
// user's file. So the copy keeps its own temporary file and syncs it here.
ToolInstaller::Write ToolInstaller::writeCopy(const QString &bundlePath, const QString &targetPath,
                                              const StopFlag *stop, SystemError *error)
{
    QFile source(bundlePath);
    if (!source.open(QIODevice::ReadOnly))
        return Write::Failed;
    // Keeps the system's code of a failed step, read before anything else
    // runs; a refusal set for the step stands in for the system's.
    const auto refusedAt = [error](SystemError::Step step, const SystemError &refused = {}) {
        *error = refused.isSet() ? refused : SystemError::last(step);
        return Write::Failed;
    };

    const QFileInfo target(targetPath);
    // Held by pointer: Windows cannot rename a file that is open without
    // delete sharing, and QTemporaryFile::close() keeps the handle, which only
    // the destructor lets go.
    auto part = std::make_unique<QTemporaryFile>(target.absolutePath() + QLatin1Char('/')
                                                 + partFilePrefix(target) + QStringLiteral("XXXXXX")
                                                 + kPartSuffix);
    if (const SystemError refused = SystemSteps::refusal(SystemError::Step::TempFile, targetPath);
        refused.isSet())
        return refusedAt(SystemError::Step::TempFile, refused);
    if (!part->open())
        return refusedAt(SystemError::Step::TempFile);
    // The temporary file removes itself when this returns early.
    const SystemError writeRefused = SystemSteps::refusal(SystemError::Step::Write, targetPath);
    if (writeRefused.isSet() || !copyContent(source, *part, stop) || !part->flush())
        return stopRequested(stop) ? Write::Stopped
                                   : refusedAt(SystemError::Step::Write, writeRefused);
    // The permissions are final before the file takes the tool's name, so a
    // copy under that name is always complete and startable.
    if (!setCopyPermissions(*part))
        return refusedAt(SystemError::Step::Write);
    // The data is on the disk before the rename publishes it; a file system
    // that cannot sync is accepted, as QSaveFile accepts it.
    FileSync::syncFile(*part);
    // Names an unnamed temporary file (Linux) under its temporary name.
    const QString partPath = part->fileName();
    if (partPath.isEmpty() || stopRequested(stop))
        return stopRequested(stop) ? Write::Stopped : Write::Failed;
    part->setAutoRemove(false);
    part.reset();
    if (const SystemError refused = replaceByRename(partPath, targetPath); refused.isSet()) {
        *error = refused;
        // The temporary file is read-only now; its folder decides its removal.
        QFile::setPermissions(partPath, kCopyPermissions | QFileDevice::WriteOwner);
        QFile::remove(partPath);
        return Write::NameRefused;
    }
    // The rename itself reaches the disk with the folder's entries.
    FileSync::syncFolder(target.absolutePath());
    return Write::Done;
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
