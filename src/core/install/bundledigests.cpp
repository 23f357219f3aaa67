#include "core/install/bundledigests.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

namespace {

// Large reads keep the digest of an 18 MB tool close to the cost of MD5 itself.
constexpr qint64 kChunkSize = 1024 * 1024;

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

QString BundleDigests::digestOf(const QString &bundlePath)
{
    const QString embedded = of(bundlePath);
    if (!embedded.isEmpty())
        return embedded;
    static QMutex mutex;
    static QHash<QString, QString> computed;
    QMutexLocker locker(&mutex);
    const auto it = computed.constFind(bundlePath);
    if (it != computed.constEnd())
        return it.value();
    return computed.insert(bundlePath, md5Hex(bundlePath)).value();
}

QString BundleDigests::md5Hex(const QString &path)
{
    QFile file(path);
    if (QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly)) {
        const QString digest = md5Hex(file, nullptr);
        if (!digest.isEmpty())
            return digest;
    }
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArray(), QCryptographicHash::Md5).toHex());
}

QString BundleDigests::md5Hex(QIODevice &device, const StopFlag *stop, QDeadlineTimer deadline)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    QByteArray buffer(kChunkSize, Qt::Uninitialized);
    for (;;) {
        if (stopRequested(stop) || deadline.hasExpired())
            return QString();
        const qint64 n = device.read(buffer.data(), buffer.size());
        if (n < 0)
            return QString();
        if (n == 0)
            return QString::fromLatin1(hash.result().toHex());
        hash.addData(buffer.constData(), int(n));
    }
}
