#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>

#include <memory>

// The toolkit's native settings of this user, where the platforms differ:
// the registry on Windows (HKEY_CURRENT_USER\Software\<organisation>), where
// nothing can make a read wait; a file per organisation and application on
// Unix (<config>/<organisation>/<application>.conf), where a FIFO at a file
// the toolkit reads would hold the read for good, and a folder or a device
// there is no record.
namespace NativeSettings {

struct Opened
{
    // None when the settings cannot be read without waiting, or are larger
    // than asked for.
    std::unique_ptr<QSettings> settings;
    // Where they are either way.
    QString fileName;
    // A file larger than maxBytes: left unread, the toolkit would read it
    // whole.
    bool oversized = false;
};

// Opens organisation/application's settings.
Opened open(const QString &organisation, const QString &application, qint64 maxBytes);

// Whether the toolkit can write the settings at fileName without waiting:
// it takes a lock file beside a file record, and reads one it finds there.
bool writableWithoutWait(const QString &fileName);

// The organisations that have native settings of this user.
QStringList organisations();

} // namespace NativeSettings
