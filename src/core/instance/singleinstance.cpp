#include "core/instance/singleinstance.h"

#include "core/app/constants.h"
#include "core/system/fileentry.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>
#include <QTimer>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// A lock file is taken over when its process is gone. One without a process
// id (a launcher killed between creating the file and writing into it) would
// count as held for the toolkit's default 30 s, and every start in that time
// would hand over to nobody; it goes once it is this old. A living
// launcher's file is never taken however old: the system's own lock on it
// (flock on Unix, the open handle on Windows) keeps it from removal.
constexpr int kStaleMs = 1000;

// How often a later start looks whether its request was taken.
constexpr int kStepMs = 50;

// Without notifications (the system's limit of watches reached, say) the
// first launcher looks for a request this often.
constexpr int kPollMs = 500;

} // namespace

QString SingleInstance::defaultFolder()
{
#ifdef Q_OS_WIN
    // The runtime location is the profile folder itself on Windows; the
    // local application data stays on this machine and is the user's own.
    const auto location = QStandardPaths::GenericDataLocation;
#else
    // Private to the user's session on this machine: a home folder shared
    // between machines must not send one machine's request to another's
    // launcher.
    const auto location = QStandardPaths::RuntimeLocation;
#endif
    const QString base = QStandardPaths::writableLocation(location);
    return base.isEmpty() ? QString() : base + QLatin1Char('/') + g_AppName;
}

SingleInstance::SingleInstance(const QString &folder, QObject *parent)
    : QObject(parent)
    , m_folder(folder)
    , m_lockPath(QDir(folder).absoluteFilePath(QStringLiteral("launcher.lock")))
    , m_requestPath(QDir(folder).absoluteFilePath(QStringLiteral("show.request")))
    , m_lock(m_lockPath)
{
    m_lock.setStaleLockTime(kStaleMs);
}

SingleInstance::Role SingleInstance::claim()
{
    if (m_lock.isLocked())
        return Role::First;
    if (m_folder.isEmpty() || !QDir().mkpath(m_folder))
        return Role::Alone;
    // Only a regular file may stand at the lock's place: the toolkit reads a
    // lock file it cannot take, and a FIFO there would block that read.
    const QFileInfo place(m_lockPath);
    if ((place.isSymLink() || (place.exists() && !place.isFile())) && !QFile::remove(m_lockPath))
        return Role::Alone;
    if (m_lock.tryLock(0))
        return Role::First;
    if (m_lock.error() != QLockFile::LockFailedError)
        return Role::Alone;
    // A file naming this very process was left by an earlier one with the
    // same process id (the ids start afresh when the system, or wine,
    // starts again), yet the toolkit takes it for held by a living
    // launcher. Another object of this process that holds it keeps it: the
    // system's lock refuses the removal.
    qint64 pid = 0;
    QString host;
    QString application;
    if (m_lock.getLockInfo(&pid, &host, &application)
        && pid == QCoreApplication::applicationPid()
        && (host.isEmpty() || host == QSysInfo::machineHostName()) && m_lock.removeStaleLockFile()
        && m_lock.tryLock(0))
        return Role::First;
    return Role::Other;
}

bool SingleInstance::askToShow()
{
#ifdef Q_OS_WIN
    // Windows lets a window come to the front only from the process the user
    // is working with. That is this one, just started by the user, not the
    // launcher that runs behind other windows: without this it would only
    // flash in the task bar.
    AllowSetForegroundWindow(ASFW_ANY);
#endif
    // Written beside its name and renamed into place: the first launcher
    // never sees half a request.
    QSaveFile request(m_requestPath);
    if (!request.open(QIODevice::WriteOnly))
        return false;
    request.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n');
    return request.commit();
}

bool SingleInstance::handOver(int waitMs)
{
    switch (claim()) {
    case Role::First:
        return false;
    case Role::Alone:
        qWarning("The launcher cannot tell whether it runs already: %s. It opens a window of "
                 "its own.",
                 m_folder.isEmpty() ? "this user has no folder for its lock file"
                                    : qUtf8Printable(QStringLiteral("no lock file can be made at ")
                                                     + m_lockPath));
        return false;
    case Role::Other:
        break;
    }
    if (!askToShow()) {
        qWarning("The launcher runs already, but the request to show its window could not be "
                 "written to %s; this one opens a window of its own.",
                 qUtf8Printable(m_requestPath));
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    while (isPresent(m_requestPath) && !timer.hasExpired(waitMs)) {
        // The first launcher may have ended meanwhile (closed or killed):
        // this one takes its place, and listen() takes the request.
        if (claim() == Role::First)
            return false;
        QThread::msleep(kStepMs);
    }
    // A launcher still starting takes the request when it begins to listen;
    // its window shows then anyway.
    return true;
}

void SingleInstance::listen()
{
    if (m_watcher)
        return;
    m_watcher = new QFileSystemWatcher(this);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &SingleInstance::takeRequest);
    if (!m_watcher->addPath(m_folder)) {
        m_poll = new QTimer(this);
        connect(m_poll, &QTimer::timeout, this, &SingleInstance::takeRequest);
        m_poll->start(kPollMs);
    }
    // A request that came before the watch began, from a start at the same
    // moment as this one, say.
    takeRequest();
}

void SingleInstance::takeRequest()
{
    if (!QFileInfo(m_requestPath).isFile())
        return;
    // Removed first: the later start waits for the file to go.
    QFile::remove(m_requestPath);
    emit showRequested();
}
