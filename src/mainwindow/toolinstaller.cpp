#include "toolinstaller.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {

// Large reads keep the digest of an 18 MB tool close to the cost of MD5 itself.
constexpr qint64 kChunkSize = 1024 * 1024;

// Another launcher holds the lock only while it copies a tool.
constexpr int kLockWaitMs = 20000;

// A lock file left by a launcher killed before it wrote its process id into
// it cannot be checked for a living owner and would count as held for the
// toolkit's default 30 s, so the next click would wait out kLockWaitMs. A
// living owner's file is never taken however old: the system's own lock on
// it (flock on Unix, the open handle on Windows) keeps it from removal.
constexpr int kStaleLockMs = 1000;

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

// Streams the whole of source into sink; false when a read or write fails.
bool copyContent(QFile &source, QFile &sink)
{
    if (const qint64 size = source.size(); size > 0) {
        // Uncompressed bundle entries map straight from the executable.
        if (uchar *data = source.map(0, size)) {
            const bool ok = sink.write(reinterpret_cast<const char *>(data), size) == size;
            source.unmap(data);
            return ok;
        }
    }
    QByteArray buffer(kChunkSize, Qt::Uninitialized);
    for (;;) {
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

QString ToolInstaller::md5Hex(const QString &path)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        QByteArray buffer(kChunkSize, Qt::Uninitialized);
        qint64 n;
        while ((n = file.read(buffer.data(), buffer.size())) > 0)
            hash.addData(buffer.constData(), int(n));
    }
    return QString::fromLatin1(hash.result().toHex());
}

QString ToolInstaller::bundleDigest(const QString &bundlePath)
{
    static QHash<QString, QString> digests;
    auto it = digests.constFind(bundlePath);
    if (it == digests.constEnd())
        it = digests.insert(bundlePath, md5Hex(bundlePath));
    return it.value();
}

ToolInstaller::Outcome ToolInstaller::bringUpToDate(const QString &bundlePath,
                                                    const QString &targetPath)
{
    // A symbolic link is never a copy of ours: it is replaced without being
    // read, and nothing is changed through it.
    //
    // The usual click finds an identical copy and writes nothing, so it does
    // not take turns with other launchers: the lock file costs a synced write
    // and a removal, a tenth of the digest itself. Reading without the lock
    // is safe because a copy under the tool's name is always complete: it is
    // renamed into place only when written. Leftover temporary files send
    // the click the locked way, which clears them.
    bool knownDifferent = false;
    {
        const QFileInfo target(targetPath);
        if (partFiles(target).isEmpty() && !target.isSymLink() && target.exists()) {
            if (bundleDigest(bundlePath) == md5Hex(targetPath))
                return Outcome::UpToDate;
            knownDifferent = true;
        }
    }

    // Something is to be written: launchers take turns from here on.
    const QFileInfo target(targetPath);
    QLockFile lock(target.absolutePath() + QStringLiteral("/.vxrtune.lock"));
    lock.setStaleLockTime(kStaleLockMs);
    bool locked = lock.tryLock(0);
    // Another launcher holds the lock: the copy may change until it is ours,
    // so what was read above no longer counts.
    if (!locked && lock.error() == QLockFile::LockFailedError) {
        knownDifferent = false;
        locked = lock.tryLock(kLockWaitMs);
    }
    // Without the lock (a folder that cannot be written, say) the work goes
    // on alone; only the clean-up of temporary files needs the lock.
    if (locked)
        removeLeftovers(targetPath);

    const bool isLink = target.isSymLink();
    if (!isLink && !target.exists())
        return writeCopy(bundlePath, targetPath) ? Outcome::Copied : Outcome::CopyFailed;

    if (!isLink && !knownDifferent && bundleDigest(bundlePath) == md5Hex(targetPath))
        return Outcome::UpToDate;

    if (!isLink) {
        // Clears the read-only attribute on Windows, where a read-only file
        // cannot be deleted.
        QFile::setPermissions(targetPath, QFile::permissions(targetPath)
                                              | QFileDevice::WriteOwner | QFileDevice::WriteUser);
    }
    if (!QFile::remove(targetPath))
        return Outcome::ReplaceFailed;
    return writeCopy(bundlePath, targetPath) ? Outcome::Replaced : Outcome::RewriteFailed;
}

bool ToolInstaller::writeCopy(const QString &bundlePath, const QString &targetPath)
{
    QFile source(bundlePath);
    if (!source.open(QIODevice::ReadOnly))
        return false;

    const QFileInfo target(targetPath);
    QTemporaryFile part(target.absolutePath() + QLatin1Char('/') + partFilePrefix(target)
                        + QStringLiteral("XXXXXX") + kPartSuffix);
    if (!part.open() || !copyContent(source, part) || !part.flush())
        return false;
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
        return false;
    }
    QFile::setPermissions(targetPath, kCopyPermissions);
    return true;
#endif
    // The permissions are final before the file takes the tool's name, so a
    // copy under that name is always complete and startable.
    if (!QFile::setPermissions(partPath, kCopyPermissions))
        return false;
    part.setAutoRemove(false);
    if (QFile::rename(partPath, targetPath))
        return true;
    QFile::setPermissions(partPath, kCopyPermissions | QFileDevice::WriteOwner);
    QFile::remove(partPath);
    return false;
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
