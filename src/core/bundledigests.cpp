#include "bundledigests.h"

#include <QHash>

namespace {

// Filled during static initialisation by the generated unit, read only
// afterwards, so it needs no lock.
QHash<QString, QString> &table()
{
    static QHash<QString, QString> digests;
    return digests;
}

} // namespace

BundleDigests::Registration::Registration(std::initializer_list<Entry> entries)
{
    for (const Entry &entry : entries)
        table().insert(QString::fromUtf8(entry.bundlePath), QString::fromLatin1(entry.md5Hex));
}

QString BundleDigests::of(const QString &bundlePath)
{
    return table().value(bundlePath);
}
