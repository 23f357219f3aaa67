#include "core/install/copywriter.h"

#include "core/system/filesync.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QThread>

#include <memory>

#ifdef Q_OS_WIN
#include "core/system/heldfile.h"

#include <qt_windows.h>
#else
#include <cstdio>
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
    | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
    | QFileDevice::ExeOther;

// The launcher's mark in its temporary files' names.
const QString kMark = QStringLiteral(".vxrtune-");
const QString kPartSuffix = QStringLiteral(".part");
constexpr int kRandomLength = 6;

// A Windows scanner or indexer can hold the old copy open for a moment; the
// replacing rename is tried again for about this long.
constexpr int kReplaceRetryMs = 2000;
constexpr int kReplaceStepMs = 50;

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

// Removes a temporary file of ours by name. POSIX removes a read-only file
// from a folder the user may write; Windows first needs the attribute off,
// which is set on the file itself, shared by all its names: only a file
// with one name gets it cleared.
void removeOwnFile(const QString &path)
{
#ifdef Q_OS_WIN
    if (QFileInfo(path).isSymLink()) {
        QFile::remove(path);
        return;
    }
    HeldFile file;
    if (!file.hold(path) || file.links() != 1)
        return;
    file.release();
    QFile::setPermissions(path, kCopyPermissions | QFileDevice::WriteOwner);
#endif
    QFile::remove(path);
}

// Whether an entry with a temporary file's name may go: a link (removed as
// it is, nothing changes where it leads), or a regular file of this user's
// with no other name (a file with another name is not a leftover of ours).
bool isOwnLeftover(const QString &path)
{
#ifdef Q_OS_WIN
    const QFileInfo info(path);
    return info.isSymLink() || info.isFile();
#else
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISLNK(st.st_mode)
           || (S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == ::geteuid());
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
        const bool held =
            error.domain == SystemError::Domain::Windows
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

// Names of temporary files for this target in its folder.
QStringList partFiles(const QFileInfo &target)
{
    const QString prefix = QLatin1Char('.') + target.fileName() + kMark;
    const QRegularExpression exact(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(prefix) + QStringLiteral("[A-Za-z0-9]{%1}").arg(kRandomLength)
        + QRegularExpression::escape(kPartSuffix)));
    QStringList names = QDir(target.absolutePath())
                            .entryList({prefix + QLatin1Char('*') + kPartSuffix},
                                       QDir::Files | QDir::Hidden | QDir::System);
    return names.filter(exact);
}

} // namespace

QString CopyWriter::temporaryName(const QString &targetName)
{
    return QLatin1Char('.') + targetName + kMark + QString(kRandomLength, QLatin1Char('X'))
           + kPartSuffix;
}

bool CopyWriter::hasLeftovers(const QString &targetPath)
{
    return !partFiles(QFileInfo(targetPath)).isEmpty();
}

void CopyWriter::removeLeftovers(const QString &targetPath)
{
    const QFileInfo target(targetPath);
    const QDir folder(target.absolutePath());
    for (const QString &name : partFiles(target)) {
        const QString path = folder.filePath(name);
        if (isOwnLeftover(path))
            removeOwnFile(path);
    }
}

// QSaveFile would sync the data and rename, but it does not sync the folder
// after the rename, and it names its temporary file itself, which the sweep
// of a killed launcher's leftovers could not tell from a user's file. So the
// copy keeps its own temporary file and syncs it here.
CopyWriter::Result CopyWriter::write(const QString &bundlePath, const QString &targetPath,
                                     const StopFlag *stop, SystemError *error)
{
    QFile source(bundlePath);
    if (!source.open(QIODevice::ReadOnly))
        return Result::Failed;
    // Keeps the system's code of a failed step, read before anything else
    // runs; a refusal set for the step stands in for the system's.
    const auto refusedAt = [error](SystemError::Step step, const SystemError &refused = {}) {
        *error = refused.isSet() ? refused : SystemError::last(step);
        return Result::Failed;
    };

    const QFileInfo target(targetPath);
    // Held by pointer: Windows cannot rename a file that is open without
    // delete sharing, and QTemporaryFile::close() keeps the handle, which only
    // the destructor lets go. QTemporaryFile creates its file exclusively
    // (or unnamed, on Linux, and names it exclusively later).
    auto part = std::make_unique<QTemporaryFile>(target.absolutePath() + QLatin1Char('/')
                                                 + temporaryName(target.fileName()));
    if (const SystemError refused = SystemSteps::refusal(SystemError::Step::TempFile, targetPath);
        refused.isSet())
        return refusedAt(SystemError::Step::TempFile, refused);
    if (!part->open())
        return refusedAt(SystemError::Step::TempFile);
    // The temporary file removes itself when this returns early.
    const SystemError writeRefused = SystemSteps::refusal(SystemError::Step::Write, targetPath);
    if (writeRefused.isSet() || !copyContent(source, *part, stop) || !part->flush())
        return stopRequested(stop) ? Result::Stopped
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
        return stopRequested(stop) ? Result::Stopped : Result::Failed;
    part->setAutoRemove(false);
    part.reset();
    if (const SystemError refused = replaceByRename(partPath, targetPath); refused.isSet()) {
        *error = refused;
        removeOwnFile(partPath);
        return Result::NameRefused;
    }
    // The rename itself reaches the disk with the folder's entries.
    FileSync::syncFolder(target.absolutePath());
    return Result::Done;
}
