#include "core/system/policysource.h"

#include "core/system/regularfile.h"

#include "vxrtune_policies.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_WIN
PolicySource::Store registryStore(const QString &hive, const QString &origin)
{
    PolicySource::Store store;
    store.origin = origin;
    // The registry is never waited on; a key that is not there has no values.
    QSettings key(hive + QLatin1Char('\\') + QStringLiteral(VXRTUNE_POLICY_KEY),
                  QSettings::NativeFormat);
    for (const QString &name : key.childKeys())
        store.values.insert(name, key.value(name));
    return store;
}
#else
// Whether an account other than root and the user could change what stands
// at st: its owner, or its rights (a folder's sticky bit keeps others' hands
// off what is not theirs).
PolicySource::Store::Refusal judged(const struct stat &st, bool folder)
{
    using Refusal = PolicySource::Store::Refusal;
    if (st.st_uid != 0 && st.st_uid != ::geteuid())
        return Refusal::Foreign;
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(folder && (st.st_mode & S_ISVTX)))
        return Refusal::OpenToOthers;
    return Refusal::None;
}

// Every folder from the file's up to the root, on the path its links lead to.
bool foldersTrusted(const QString &filePath, PolicySource::Store *store)
{
    QString folder = QFileInfo(QFileInfo(filePath).absolutePath()).canonicalFilePath();
    if (folder.isEmpty()) {
        store->refusal = PolicySource::Store::Refusal::Unreadable;
        store->refusedPath = QFileInfo(filePath).absolutePath();
        return false;
    }
    for (;;) {
        struct stat st;
        if (::lstat(QFile::encodeName(folder).constData(), &st) != 0) {
            store->refusal = PolicySource::Store::Refusal::Unreadable;
        } else {
            store->refusal = judged(st, true);
        }
        if (store->refusal != PolicySource::Store::Refusal::None) {
            store->refusedPath = folder;
            return false;
        }
        if (folder == QLatin1String("/"))
            return true;
        folder = QFileInfo(folder).path();
    }
}

// The top-level keys of an INI file: "name=value" lines before the first
// [section], blanks around either trimmed, a value in double quotes taken
// without them, lines starting with ';' or '#' skipped; a name written twice
// takes its last value.
QVariantMap topLevelKeys(const QByteArray &bytes)
{
    QVariantMap values;
    for (const QByteArray &rawLine : bytes.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';'))
            || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')))
            break;
        const int equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0)
            continue;
        QString value = line.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"'))
            && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        values.insert(line.left(equals).trimmed(), value);
    }
    return values;
}
#endif

} // namespace

QStringList PolicySource::configFolders()
{
    QStringList folders;
    const QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    for (const QString &folder : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        // A relative entry would depend on where the launcher was started.
        if (QDir::isAbsolutePath(folder))
            folders << QDir::cleanPath(folder);
    }
    if (folders.isEmpty())
        folders << QStringLiteral("/etc/xdg");
    return folders;
}

PolicySource::Store PolicySource::readFile(const QString &path)
{
    Store store;
    store.origin = path;
    store.textOnly = true;
    store.dollarVariables = true;
#ifdef Q_OS_WIN
    store.refusal = Store::Refusal::Unreadable;
    store.refusedPath = path;
#else
    if (!foldersTrusted(path, &store))
        return store;
    QFile file;
    RegularFile::Facts facts;
    store.refusedPath = path;
    switch (RegularFile::openRead(file, path, &facts)) {
    case RegularFile::Opened::File: break;
    case RegularFile::Opened::Absent:
    case RegularFile::Opened::Refused: store.refusal = Store::Refusal::Unreadable; return store;
    case RegularFile::Opened::NotRegular: store.refusal = Store::Refusal::NotRegular; return store;
    }
    // Judged by the open file itself, not by an earlier look at its name.
    struct stat st;
    if (::fstat(file.handle(), &st) != 0) {
        store.refusal = Store::Refusal::Unreadable;
        return store;
    }
    store.refusal = judged(st, false);
    if (store.refusal != Store::Refusal::None)
        return store;
    if (facts.size > kMaxFileBytes) {
        store.refusal = Store::Refusal::TooLarge;
        return store;
    }
    store.values = topLevelKeys(file.read(kMaxFileBytes));
    store.refusedPath.clear();
#endif
    return store;
}

QList<PolicySource::Store> PolicySource::read()
{
    QList<Store> stores;
#ifdef Q_OS_WIN
    // The machine's policies win over the user's, value by value.
    stores << registryStore(QStringLiteral("HKEY_LOCAL_MACHINE"), QStringLiteral("HKLM"))
           << registryStore(QStringLiteral("HKEY_CURRENT_USER"), QStringLiteral("HKCU"));
#else
    for (const QString &folder : configFolders()) {
        const QString path = folder + QStringLiteral("/VXRTUNE/policies.conf");
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        stores << readFile(path);
        if (stores.last().refusal == Store::Refusal::None)
            break;
    }
#endif
    return stores;
}
