#pragma once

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
