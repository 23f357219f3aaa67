/*
 * Helpers with which tests write files, inspect them and clean up. Failures come back as plain
 * values: an empty array or string from the readers, false from the writers. Inspection goes
 * through lstatOf(), which looks at a link itself and not its target; reopenFolders() and
 * removeTree() rely on that to stay inside the tree they are given.
 */
#include "testfiles.h"

#include "core/app/constants.h"
#include "core/install/toolinstaller.h"
#include "core/launch/toolstarter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(content) == content.size();
}

bool writeFile(const QString &path, const QByteArray &content, mode_t mode)
{
    // The mode is set after writing, so a read-only mode such as 0444 does not block the write,
    // and the umask does not alter the result.
    return writeFile(path, content) && chmodPath(path, mode);
}

bool chmodPath(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

bool writeSparse(const QString &path, qint64 size)
{
    QFile file(path);
    // Growing the file by resize() writes no data, so a large size costs little disk space where
    // the file system supports holes.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.resize(size);
}

QStringList otherCopyPlaces(const QString &model)
{
    QStringList places;
    for (const QString &folder :
         {ToolInstaller::extractionFolder(), ToolInstaller::fallbackFolder()}) {
        for (const QString &other : g_ModelList) {
            // Leaves out just the model's own place in the extraction folder; its place in the
            // fallback folder stays in. With three models and two different folders that gives 2 *
            // 3 - 1 = 5 paths.
            if (folder != ToolInstaller::extractionFolder() || other != model)
                places << ToolInstaller::targetPath(folder, other);
        }
    }
    return places;
}

QByteArray bundleContent(const QString &model)
{
    return contentOf(ToolInstaller::bundlePath(model));
}

QString md5Of(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

QString md5OfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    // Feeds the hash from the open file, so a large file is not loaded into memory whole as with
    // md5Of().
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

QStringList entriesOf(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                               | QDir::NoDotAndDotDot);
    // Sorts case-sensitively, so "B" comes before "a" whatever order the listing used.
    names.sort();
    return names;
}

void reopenFolders(const QString &path)
{
    // The top folder is opened before the iterator below tries to list it. Links are skipped
    // because chmod follows them and would change the target's mode.
    if (!lstatOf(path).isLink)
        chmodPath(path, 0755);
    QDirIterator it(path, QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString dir = it.next();
        if (!lstatOf(dir).isLink)
            chmodPath(dir, 0755);
    }
}

void removeTree(const QString &path)
{
    const Lstat top = lstatOf(path);
    if (!top.exists)
        return;
    // isDir() follows links, so the link test is needed as well: a link to a folder is removed
    // itself and the folder behind it stays.
    if (top.isLink || !QFileInfo(path).isDir()) {
        QFile::remove(path);
        return;
    }
    reopenFolders(path);
    QDir(path).removeRecursively();
}

Lstat lstatOf(const QString &path)
{
    Lstat result;
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return result;
    result.exists = true;
    result.isRegular = S_ISREG(st.st_mode);
    result.isLink = S_ISLNK(st.st_mode);
    result.isDir = S_ISDIR(st.st_mode);
    // Drops the file type bits and keeps the permission, setuid, setgid and sticky bits: 0100644
    // becomes 0644.
    result.mode = int(st.st_mode & 07777);
    result.inode = st.st_ino;
    result.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return result;
}

QList<Report> readReports(const QString &path)
{
    QList<Report> reports;
    const QList<QByteArray> lines = contentOf(path).split('\n');
    for (const QByteArray &line : lines) {
        // A file ending in a newline splits into one empty last item, which must not count as a
        // report.
        if (line.trimmed().isEmpty())
            continue;
        // A line that does not parse gives an empty object, so it still adds a report, with empty
        // texts and pid 0.
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        Report report;
        report.model = object.value(QStringLiteral("model")).toString();
        for (const QJsonValue &arg : object.value(QStringLiteral("args")).toArray())
            report.args.append(arg.toString());
        report.pid = qint64(object.value(QStringLiteral("pid")).toDouble());
        report.program = object.value(QStringLiteral("program")).toString();
        reports.append(report);
    }
    return reports;
}

bool processGone(qint64 pid)
{
    return ToolStarter::hasEnded(pid);
}
