#include "core/system/nativesettings.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

#ifndef Q_OS_WIN
// The folder that holds every organisation's settings: the toolkit's user
// path for native settings on Unix.
QString configFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

// Whether a file the toolkit would read may be opened: a link to a regular
// file is the user's own arrangement and counts as one.
bool readableWithoutWait(const QString &path)
{
    const QFileInfo info(path);
    return !info.exists() || info.isFile();
}
#endif

} // namespace

std::unique_ptr<QSettings> NativeSettings::open(const QString &organisation,
                                                const QString &application, QString *fileName)
{
#ifdef Q_OS_WIN
    auto settings = std::make_unique<QSettings>(organisation, application);
    *fileName = settings->fileName();
    return settings;
#else
    // The toolkit reads the application's file and the organisation's own
    // file when the settings object is made; each is looked at first.
    const QString folder = configFolder() + QLatin1Char('/');
    *fileName = folder + organisation + QLatin1Char('/') + application + QStringLiteral(".conf");
    if (!readableWithoutWait(*fileName)
        || !readableWithoutWait(folder + organisation + QStringLiteral(".conf")))
        return nullptr;
    return std::make_unique<QSettings>(organisation, application);
#endif
}

bool NativeSettings::writableWithoutWait(const QString &fileName)
{
#ifdef Q_OS_WIN
    Q_UNUSED(fileName)
    return true;
#else
    return readableWithoutWait(fileName) && readableWithoutWait(fileName + QStringLiteral(".lock"));
#endif
}

QStringList NativeSettings::organisations()
{
#ifdef Q_OS_WIN
    // Keys side by side under HKEY_CURRENT_USER\Software.
    return QSettings(QStringLiteral("HKEY_CURRENT_USER\\Software"), QSettings::NativeFormat)
        .childGroups();
#else
    return QDir(configFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
#endif
}
