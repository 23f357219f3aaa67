#include "core/install/toolinstaller.h"

#include "core/install/bundledigests.h"
#include "core/install/copywriter.h"
#include "core/policy/policies.h"
#include "core/system/foldertrust.h"
#include "core/system/fileentry.h"
#include "core/system/heldfile.h"
#include "core/system/regularfile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

enum class Check { Absent, Same, Different, Stopped };

// The rights a copy of the launcher's has where files have POSIX rights:
// readable and startable by everyone, writable by nobody (CopyWriter gives
// them).
constexpr int kCopyMode = 0555;

// An open copy against the bundle entry: an outdated one is known at its
// first differing block.
Check compareDigest(QFile &copy, const QString &bundlePath, const StopFlag *stop)
{
    switch (BundleDigests::compare(copy, bundlePath, stop)) {
    case BundleDigests::Match::Same: return Check::Same;
    case BundleDigests::Match::Different: return Check::Different;
    case BundleDigests::Match::Stopped: break;
    }
    return Check::Stopped;
}

// Looks at what stands at the copy's place and whether it is the bundle
// entry's copy as the launcher writes it, acting only on what was looked at.
// A copy of another size differs without being read. An identical copy
// counts as the same only when it is a file of this user's with one name and
// the launcher's rights: the launcher never changes a file's rights (that
// would reach every other name of it), it writes a fresh copy instead.
//
// Where holding keeps the file as it is (Windows), the copy is held (*held)
// before it is read, so that the file digested is the file started. The
// copy is opened as it stands (no link followed, no wait on a FIFO), and the
// open file's own facts say what it is; the digest reads that file.
Check checkCopy(const QString &bundlePath, const QString &targetPath, const StopFlag *stop,
                HeldFile *held)
{
    const qint64 bundleSize = QFileInfo(bundlePath).size();
    if (!isPresent(targetPath))
        return Check::Absent;
    if (!held->hold(targetPath) || held->links() != 1) {
        held->release();
        return Check::Different;
    }
    QFile copy;
    RegularFile::Facts facts;
    const RegularFile::Opened opened = RegularFile::openRead(copy, targetPath, &facts);
    Check check = Check::Different;
    if (opened == RegularFile::Opened::Absent)
        check = Check::Absent;
    else if (opened == RegularFile::Opened::File && facts.size == bundleSize && facts.links == 1
             && facts.usersOwn && (facts.mode < 0 || facts.mode == kCopyMode))
        check = compareDigest(copy, bundlePath, stop);
    if (check != Check::Same)
        held->release();
    return check;
}

// A copy just written is checked again where that makes it what is started:
// on Windows it is held and read once more under the hold (another account
// might have put its file there between the rename and the hold). On POSIX
// the folder is the user's alone, so the rename's copy is the one started.
Check confirmWritten(const QString &bundlePath, const QString &targetPath, const StopFlag *stop,
                     HeldFile *held)
{
    if (!HeldFile::kLocks)
        return Check::Same;
    return checkCopy(bundlePath, targetPath, stop, held);
}


} // namespace

QString ToolInstaller::documentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir::isAbsolutePath(documents) ? documents
                                           : QDir::homePath() + QStringLiteral("/Documents");
}

QString ToolInstaller::extractionFolder()
{
    // The administrator's folder, when set, in place of Documents' own; it
    // is judged as Documents' is, and refused the same way.
    const QString ruled = Policies::inForce().extractionFolder;
    if (!ruled.isEmpty())
        return ruled;
    return documentsFolder() + QStringLiteral("/VXR_APP/");
}

QString ToolInstaller::fallbackFolder()
{
    // Qt's generic data folder is the local application data folder on
    // Windows (never roamed, never redirected to a share) and
    // ~/.local/share elsewhere.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/VXR_APP/");
}

QString ToolInstaller::targetPath(const QString &folder, const QString &model)
{
    return folder + model + QStringLiteral(".exe");
}

QString ToolInstaller::bundlePath(const QString &model)
{
    return QStringLiteral(":/exe/") + model + QStringLiteral(".exe");
}

bool ToolInstaller::ensureFolder(const QString &folder, SystemError *error)
{
    QDir dir;
    // Any entry counts, a file included: then the copy fails later and the
    // start reports it. The trailing slash goes: on POSIX it makes a file at
    // that place look absent.
    if (dir.exists(QDir::cleanPath(folder)))
        return false;
    bool created = false;
    if (!unreadableName(folder)) {
        SystemError refused = SystemSteps::refusal(SystemError::Step::Folder, folder);
        created = !refused.isSet() && dir.mkpath(folder);
        if (!created && !refused.isSet())
            refused = SystemError::last(SystemError::Step::Folder);
        // Created just now by this call: writable by the user alone, as the
        // copy's folder must be (FolderTrust), whatever the umask says.
        if (created)
            FolderTrust::narrow(folder, FolderTrust::Openness::OthersRead);
        if (!created && error)
            *error = refused;
    }
    qDebug().noquote() << QStringLiteral("新建目录是否成功") << created;
    return true;
}

bool ToolInstaller::unreadableName(const QString &folder)
{
    // The replacement character stands for bytes that were not valid UTF-8;
    // it can also be a real character of a name, which then exists.
    const QString path = QDir::cleanPath(folder);
    if (!path.contains(QChar::ReplacementCharacter))
        return false;
    for (QFileInfo level(path); !level.isRoot(); level.setFile(level.absolutePath())) {
        if (isPresent(level))
            return !level.absoluteFilePath().contains(QChar::ReplacementCharacter);
    }
    return true;
}

ToolInstaller::Outcome ToolInstaller::bringUpToDate(const QString &bundlePath,
                                                    const QString &targetPath, const StopFlag *stop,
                                                    int lockWaitMs, SystemError *error,
                                                    HeldFile *held)
{
    SystemError ignored;
    if (!error)
        error = &ignored;
    HeldFile unused;
    if (!held)
        held = &unused;
    held->release();
    const QFileInfo target(targetPath);
    // Nothing is read, written or started in a folder another account can
    // change.
    if (FolderTrust::judge(target.absolutePath(), targetPath) != FolderTrust::Verdict::Trusted)
        return Outcome::Untrusted;
    // Anything but a regular file (a link, a FIFO, a socket, a device, a
    // folder) is never a copy of ours: it is replaced without being opened,
    // and nothing is changed through it.
    //
    // The usual click finds an identical copy and writes nothing, so it does
    // not take turns with other launchers: the lock file costs a synced write
    // and a removal, a tenth of the digest itself. Reading without the lock
    // is safe because a copy under the tool's name is always complete: it
    // takes the name by a rename only when written. Leftover temporary files
    // send the click the locked way, which clears them.
    LauncherLock lock(target.absolutePath(), lockWaitMs);
    // A lock file left by a launcher killed while it held the lock is taken
    // over at once (and so removed when this call lets go); one that a
    // living launcher holds is left to it, without waiting.
    bool locked = lock.takeOverLeftover();
    bool knownDifferent = false;
    if (!CopyWriter::hasLeftovers(targetPath)) {
        switch (checkCopy(bundlePath, targetPath, stop, held)) {
        case Check::Same: return Outcome::UpToDate;
        case Check::Stopped: return Outcome::Cancelled;
        case Check::Different: knownDifferent = true; break;
        case Check::Absent: break;
        }
    }

    // Something is to be written: launchers take turns from here on.
    // Without the lock (a folder that cannot be written, say) the work goes
    // on alone; only the clean-up of temporary files needs the lock.
    if (!locked) {
        bool waited = false;
        const LauncherLock::Result result = lock.take(stop, &waited);
        if (result == LauncherLock::Result::Stopped)
            return Outcome::Cancelled;
        locked = result == LauncherLock::Result::Locked;
        // Another launcher held the lock: the copy may have changed until
        // it was ours, so what was read above no longer counts.
        if (waited)
            knownDifferent = false;
    }
    if (locked)
        CopyWriter::removeLeftovers(targetPath);

    // A copy written here is confirmed before it counts as up to date.
    const auto written = [&](Outcome done) {
        switch (confirmWritten(bundlePath, targetPath, stop, held)) {
        case Check::Same: return done;
        case Check::Stopped: return Outcome::Cancelled;
        default: return Outcome::ReplaceFailed;
        }
    };

    if (!isPresent(targetPath)) {
        switch (CopyWriter::write(bundlePath, targetPath, stop, error)) {
        case CopyWriter::Result::Done: return written(Outcome::Copied);
        case CopyWriter::Result::Failed:
        case CopyWriter::Result::NameRefused: return Outcome::CopyFailed;
        case CopyWriter::Result::Stopped: return Outcome::Cancelled;
        }
    }

    if (!knownDifferent) {
        switch (checkCopy(bundlePath, targetPath, stop, held)) {
        case Check::Same: return Outcome::UpToDate;
        case Check::Stopped: return Outcome::Cancelled;
        case Check::Different:
        case Check::Absent: break;
        }
    }

    // The old copy stays under its name until the new one replaces it whole.
    switch (CopyWriter::write(bundlePath, targetPath, stop, error)) {
    case CopyWriter::Result::Done: return written(Outcome::Replaced);
    case CopyWriter::Result::Failed: return Outcome::RewriteFailed;
    case CopyWriter::Result::NameRefused: return Outcome::ReplaceFailed;
    case CopyWriter::Result::Stopped: return Outcome::Cancelled;
    }
    return Outcome::RewriteFailed;
}

bool ToolInstaller::failed(Outcome outcome)
{
    switch (outcome) {
    case Outcome::CopyFailed:
    case Outcome::ReplaceFailed:
    case Outcome::RewriteFailed:
    case Outcome::Untrusted:
    case Outcome::Cancelled: return true;
    default: return false;
    }
}
