#include "core/report/logfolder.h"

#include "core/app/constants.h"
#include "core/install/foldertrust.h"
#include "core/system/fileentry.h"
#include "core/system/safelockfile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

QString LogFolder::path()
{
    // The same base as the fallback folder: on Windows never roamed, never
    // redirected to a share.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/')
           + g_AppName + QLatin1Char('/');
}

bool LogFolder::prepare(const QString &folder)
{
    const QString clean = QDir::cleanPath(folder);
    if (clean.isEmpty() || !QDir().mkpath(clean))
        return false;
    const QFileInfo info(clean);
    if (info.isSymLink() || !info.isDir())
        return false;
    FolderTrust::makePrivate(clean);
    return FolderTrust::judge(clean) == FolderTrust::Verdict::Trusted;
}

bool LogFolder::prepareFile(const QString &path)
{
    return SafeLockFile::clearPlace(path);
}

bool LogFolder::replaceFile(const QString &path, const QByteArray &content)
{
    if (!prepare(QFileInfo(path).absolutePath()) || !prepareFile(path))
        return false;
    // The rename replaces whatever stands at the name; nothing is written
    // through it.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(kOwnerOnlyFile))
        return false;
    file.write(content);
    return file.commit();
}
