#include "core/install/copywriter.h"

#include "core/system/filesync.h"
#include "core/system/replacement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <memory>


namespace {

// Reads of a bundle entry that cannot be mapped: large, as the copy is.
constexpr qint64 kChunkSize = 1024 * 1024;

// A copy is written in blocks of this size, so that a stop request is seen
// within a few milliseconds even on a slow disk.
constexpr qint64 kCopyBlockSize = 4 * 1024 * 1024;

// The launcher's mark in its temporary files' names.
const QString kMark = QStringLiteral(".vxrtune-");
const QString kPartSuffix = QStringLiteral(".part");
constexpr int kRandomLength = 6;

// Streams the whole of source into sink; false when a read or write fails
// or a stop is requested.
bool copyContent(QFile &source, QFile &sink, const StopFlag *stop)
{
    const qint64 size = source.size();
    // Uncompressed bundle entries map straight from the executable.
    if (uchar *data = size > 0 ? source.map(0, size) : nullptr) {
        bool ok = true;
        for (qint64 done = 0; ok && done < size; done += kCopyBlockSize) {
            const qint64 n = qMin(kCopyBlockSize, size - done);
            ok = !stopRequested(stop)
                 && sink.write(reinterpret_cast<const char *>(data) + done, n) == n;
        }
        source.unmap(data);
        return ok;
    }
    QByteArray buffer(kChunkSize, Qt::Uninitialized);
    for (;;) {
        if (stopRequested(stop))
            return false;
        const qint64 n = source.read(buffer.data(), buffer.size());
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (sink.write(buffer.constData(), n) != n)
            return false;
    }
}

// Names of temporary files for this target in its folder.
QStringList partFiles(const QFileInfo &target)
{
    const QString prefix = QLatin1Char('.') + target.fileName() + kMark;
    const QRegularExpression exact(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(prefix) + QStringLiteral("[A-Za-z0-9]{%1}").arg(kRandomLength)
        + QRegularExpression::escape(kPartSuffix)));
    QStringList names = QDir(target.absolutePath())
                            .entryList({prefix + QLatin1Char('*') + kPartSuffix},
                                       QDir::Files | QDir::Hidden | QDir::System);
    return names.filter(exact);
}

} // namespace

QString CopyWriter::temporaryName(const QString &targetName)
{
    return QLatin1Char('.') + targetName + kMark + QString(kRandomLength, QLatin1Char('X'))
           + kPartSuffix;
}

bool CopyWriter::hasLeftovers(const QString &targetPath)
{
    return !partFiles(QFileInfo(targetPath)).isEmpty();
}

void CopyWriter::removeLeftovers(const QString &targetPath)
{
    const QFileInfo target(targetPath);
    const QDir folder(target.absolutePath());
    for (const QString &name : partFiles(target)) {
        const QString path = folder.filePath(name);
        if (Replacement::isOwnLeftover(path))
            Replacement::removeOwn(path);
    }
}

// QSaveFile would sync the data and rename, but it does not sync the folder
// after the rename, and it names its temporary file itself, which the sweep
// of a killed launcher's leftovers could not tell from a user's file. So the
// copy keeps its own temporary file and syncs it here.
CopyWriter::Result CopyWriter::write(const QString &bundlePath, const QString &targetPath,
                                     const StopFlag *stop, SystemError *error)
{
    QFile source(bundlePath);
    if (!source.open(QIODevice::ReadOnly))
        return Result::Failed;
    // Keeps the system's code of a failed step, read before anything else
    // runs; a refusal set for the step stands in for the system's.
    const auto refusedAt = [error](SystemError::Step step, const SystemError &refused = {}) {
        *error = refused.isSet() ? refused : SystemError::last(step);
        return Result::Failed;
    };

    const QFileInfo target(targetPath);
    // Held by pointer: Windows cannot rename a file that is open without
    // delete sharing, and QTemporaryFile::close() keeps the handle, which only
    // the destructor lets go. QTemporaryFile creates its file exclusively
    // (or unnamed, on Linux, and names it exclusively later).
    auto part = std::make_unique<QTemporaryFile>(target.absolutePath() + QLatin1Char('/')
                                                 + temporaryName(target.fileName()));
    if (const SystemError refused = SystemSteps::refusal(SystemError::Step::TempFile, targetPath);
        refused.isSet())
        return refusedAt(SystemError::Step::TempFile, refused);
    if (!part->open())
        return refusedAt(SystemError::Step::TempFile);
    // The temporary file removes itself when this returns early.
    const SystemError writeRefused = SystemSteps::refusal(SystemError::Step::Write, targetPath);
    if (writeRefused.isSet() || !copyContent(source, *part, stop) || !part->flush())
        return stopRequested(stop) ? Result::Stopped
                                   : refusedAt(SystemError::Step::Write, writeRefused);
    // The permissions are final before the file takes the tool's name, so a
    // copy under that name is always complete and startable.
    if (!Replacement::makeReadOnlyProgram(*part))
        return refusedAt(SystemError::Step::Write);
    // The data is on the disk before the rename publishes it; a file system
    // that cannot sync is accepted, as QSaveFile accepts it.
    FileSync::syncFile(*part);
    // Names an unnamed temporary file (Linux) under its temporary name.
    const QString partPath = part->fileName();
    if (partPath.isEmpty() || stopRequested(stop))
        return stopRequested(stop) ? Result::Stopped : Result::Failed;
    part->setAutoRemove(false);
    part.reset();
    if (const SystemError refused = Replacement::replaceByRename(partPath, targetPath); refused.isSet()) {
        *error = refused;
        Replacement::removeOwn(partPath);
        return Result::NameRefused;
    }
    // The rename itself reaches the disk with the folder's entries.
    FileSync::syncFolder(target.absolutePath());
    return Result::Done;
}
