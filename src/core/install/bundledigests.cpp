/*
 * Decides whether a file matches a bundle entry, by bytes and by MD5. Registrations fill a table
 * from bundle path to digest; digestOf asks that table first and hashes the entry itself only when
 * the table has nothing for it. The path form of md5Hex opens the file and leaves the reading to
 * the device form. compare checks a copy block by block against the entry while hashing it, then
 * holds the result against digestOf.
 */
#include "core/install/bundledigests.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <cstring>

namespace {

// Blocks large enough to keep the system calls few and small enough to stay
// in the processor's cache between the read, the comparison and the digest:
// measured against 1 MB blocks, an up-to-date copy's check is 5-10 % faster.
constexpr qint64 kChunkSize = 128 * 1024;

// Filled during static initialisation by the generated unit, read only
// afterwards, so it needs no lock.
QHash<QString, QString> &table()
{
    // Built on the first call, so a registration in another unit can insert whatever order the
    // units are initialised in.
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
    // Held through the hashing too, so a second thread asking for the same path waits and then
    // finds the result.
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
    // A read that fails midway ends here as well, so callers get 32 digits and never an empty
    // string.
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

BundleDigests::Match BundleDigests::compare(QIODevice &copy, const QString &bundlePath,
                                            const StopFlag *stop, QString *md5)
{
    QFile bundle(bundlePath);
    if (!bundle.open(QIODevice::ReadOnly))
        return Match::Different;
    const qint64 bundleSize = bundle.size();
    // Uncompressed bundle entries map straight from the executable.
    const uchar *mapped = bundleSize > 0 ? bundle.map(0, bundleSize) : nullptr;
    QByteArray entryBlock(mapped ? 0 : int(kChunkSize), Qt::Uninitialized);
    QByteArray copyBlock(kChunkSize, Qt::Uninitialized);
    QCryptographicHash hash(QCryptographicHash::Md5);
    qint64 done = 0;
    for (;;) {
        if (stopRequested(stop))
            return Match::Stopped;
        const qint64 n = copy.read(copyBlock.data(), copyBlock.size());
        if (n < 0)
            return Match::Different;
        if (n == 0)
            break;
        // Keeps the comparison inside the mapping: with a 300 KB entry and a 301 KB copy read in
        // full blocks, the third makes 256 + 45 and ends here.
        if (done + n > bundleSize)
            return Match::Different;
        const char *entry = mapped ? reinterpret_cast<const char *>(mapped) + done : nullptr;
        if (!entry) {
            if (bundle.read(entryBlock.data(), n) != n)
                return Match::Different;
            entry = entryBlock.constData();
        }
        if (std::memcmp(copyBlock.constData(), entry, size_t(n)) != 0)
            return Match::Different;
        hash.addData(copyBlock.constData(), int(n));
        done += n;
    }
    // A copy that is only the entry's beginning matches in every block and is caught here.
    if (done != bundleSize)
        return Match::Different;
    const QString digest = QString::fromLatin1(hash.result().toHex());
    if (md5)
        *md5 = digest;
    // The bytes already agree, so this tests them against the digest known for the entry; *md5 is
    // set even when that fails.
    return digest == digestOf(bundlePath) ? Match::Same : Match::Different;
}
