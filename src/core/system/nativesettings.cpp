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

NativeSettings::Opened NativeSettings::open(const QString &organisation,
                                            const QString &application, qint64 maxBytes)
{
    Opened opened;
#ifdef Q_OS_WIN
    Q_UNUSED(maxBytes)
    opened.settings = std::make_unique<QSettings>(organisation, application);
    opened.fileName = opened.settings->fileName();
#else
    // The toolkit reads the application's file and the organisation's own
    // file when the settings object is made; each is looked at first.
    const QString folder = configFolder() + QLatin1Char('/');
    opened.fileName =
        folder + organisation + QLatin1Char('/') + application + QStringLiteral(".conf");
    const QString organisationFile = folder + organisation + QStringLiteral(".conf");
    if (!readableWithoutWait(opened.fileName) || !readableWithoutWait(organisationFile))
        return opened;
    opened.oversized = QFileInfo(opened.fileName).size() > maxBytes
                       || QFileInfo(organisationFile).size() > maxBytes;
    if (!opened.oversized)
        opened.settings = std::make_unique<QSettings>(organisation, application);
#endif
    return opened;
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
