#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

// Where the administrator keeps the launcher's policies, read as they stand
// and never waited on; what they mean is core/policy's.
//
// Windows: the values of HKEY_LOCAL_MACHINE\<key>, then of
// HKEY_CURRENT_USER\<key>, as the registry types them (a DWORD reads as an
// int, a string as a string).
//
// Elsewhere: the file VXRTUNE/policies.conf in the system's configuration
// folders (XDG_CONFIG_DIRS, /etc/xdg when unset), the first one that has a
// usable file: keys at its top level, every value text. A file that an
// account other than root or the user can change (the file itself, or a
// folder above it writable by group or others without the sticky bit, or
// owned by another account), a link, or anything but a regular file is not
// read: it is named as refused, and the search goes on, so that such a file
// cannot hide the administrator's own.
namespace PolicySource {

struct Store
{
    enum class Refusal {
        None,
        NotRegular,   // a link, a folder, a FIFO or a device
        Foreign,      // the file or a folder above it belongs to another account
        OpenToOthers, // the file, or a folder above it, is writable by group or others
        TooLarge,     // larger than kMaxFileBytes
        Unreadable,   // the system refused to open it
    };

    QString origin;     // "HKLM", "HKCU" or the file's path
    QVariantMap values; // name as written -> value
    // A file: every value is text, and a number is written in decimal.
    bool textOnly = false;
    // $NAME and ${NAME} are variables too, beside %NAME%.
    bool dollarVariables = false;
    Refusal refusal = Refusal::None;
    QString refusedPath; // the file or the folder above it that was refused
};

constexpr qint64 kMaxFileBytes = 64 * 1024;

// The stores, highest precedence first; refused files are among them,
// without values.
QList<Store> read();

// The folders searched for VXRTUNE/policies.conf, in order.
QStringList configFolders();

// The file at path, judged and read (not Windows).
Store readFile(const QString &path);

} // namespace PolicySource
