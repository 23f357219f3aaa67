#pragma once

#include <QFileDevice>
#include <QFileInfo>
#include <QString>

// Whether anything stands at a path, a dangling link included: the toolkit's
// exists() follows links, so a link to nothing would pass for an empty place.
inline bool isPresent(const QFileInfo &info)
{
    return info.isSymLink() || info.exists();
}

inline bool isPresent(const QString &path)
{
    return isPresent(QFileInfo(path));
}

// The rights of the launcher's own files (locks, requests, logs): the user's
// alone.
inline const QFileDevice::Permissions kOwnerOnlyFile =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner;
