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
    // start reports it.
    if (dir.exists(folder))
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
    const QFileInfo target(targetPath);
    QLockFile lock(target.absolutePath() + QStringLiteral("/.vxrtune.lock"));
    // Without the lock (a folder that cannot be written, say) the work goes
    // on alone; only the clean-up of temporary files needs the lock.
    if (lock.tryLock(kLockWaitMs))
        removeLeftovers(targetPath);

    // A symbolic link is never a copy of ours: it is replaced without being
    // read, and nothing is changed through it.
    const bool isLink = target.isSymLink();
    if (!isLink && !target.exists())
        return writeCopy(bundlePath, targetPath) ? Outcome::Copied : Outcome::CopyFailed;

    if (!isLink && bundleDigest(bundlePath) == md5Hex(targetPath))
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

    // The permissions are final before the file takes the tool's name, so a
    // copy under that name is always complete and startable.
    const QString partPath = part.fileName();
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
    QDir folder(target.absolutePath());
    const QStringList leftovers =
        folder.entryList({partFilePrefix(target) + QLatin1Char('*') + kPartSuffix},
                         QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : leftovers) {
        const QString path = folder.filePath(name);
        QFile::setPermissions(path, kCopyPermissions | QFileDevice::WriteOwner);
        QFile::remove(path);
    }
}
