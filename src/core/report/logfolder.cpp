#include "core/report/logfolder.h"

#include "core/app/constants.h"
#include "core/system/privatefile.h"
#include "core/system/privatefolder.h"

#include <QFileInfo>
#include <QStandardPaths>

QString LogFolder::path()
{
    // The same base as the fallback folder: on Windows never roamed, never
    // redirected to a share.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/')
           + g_AppName + QLatin1Char('/');
}

bool LogFolder::replaceFile(const QString &path, const QByteArray &content)
{
    return PrivateFolder::prepare(QFileInfo(path).absolutePath())
           && PrivateFile::replace(path, content);
}
