#include "core/instance/singleinstance.h"

#include "core/app/constants.h"
#include "core/system/desktopsession.h"
#include "core/system/fileentry.h"
#include "core/system/privatefile.h"
#include "core/system/privatefolder.h"
#include "core/system/safelockfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>
#include <QTimer>

namespace {

// How often a later start looks whether its request was taken.
constexpr int kStepMs = 50;

// Without notifications (the system's limit of watches reached, say) the
// first launcher looks for a request this often.
constexpr int kPollMs = 500;

QString lockIn(const QString &folder)
{
    return QDir(folder).absoluteFilePath(QStringLiteral("launcher.lock"));
}

QString requestIn(const QString &folder)
{
    return QDir(folder).absoluteFilePath(QStringLiteral("show.request"));
}

// This machine's name as a file name: a configuration folder may be shared
// between machines, and one machine's request must not reach another's
// launcher.
QString machineName()
{
    QString name = QSysInfo::machineHostName();
    for (QChar &c : name) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('-')
            && c != QLatin1Char('.') && c != QLatin1Char('_'))
            c = QLatin1Char('_');
    }
    return name.isEmpty() ? QStringLiteral("localhost") : name;
}

// Makes folder ready for the lock: a folder of the user's own (created with
// the user's rights only), not a link, that nobody else may write, with
// nothing but regular files at the lock's and the request's places.
bool prepare(const QString &folder)
{
    return PrivateFolder::prepare(folder) && SafeLockFile::clearPlace(lockIn(folder))
           && SafeLockFile::clearPlace(requestIn(folder));
}

} // namespace

QStringList SingleInstance::defaultFolders()
{
    QStringList folders;
    const QString base = DesktopSession::sessionFolder();
    if (!base.isEmpty())
        folders.append(base + QLatin1Char('/') + g_AppName);
    // When that one is missing or unusable (read-only, another account's).
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (!config.isEmpty())
        folders.append(config + QLatin1Char('/') + g_AppName + QStringLiteral("-instance-")
                       + machineName());
    return folders;
}

SingleInstance::SingleInstance(const QStringList &folders, QObject *parent)
    : QObject(parent)
{
    for (const QString &folder : folders) {
        if (folder.isEmpty())
            continue;
        m_folders.append(folder);
        m_locks.push_back(std::make_unique<SafeLockFile>(lockIn(folder)));
    }
}

SingleInstance::SingleInstance(const QString &folder, QObject *parent)
    : SingleInstance(QStringList{folder}, parent)
{}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::folder() const
{
    return m_folders.value(m_current);
}

QString SingleInstance::lockPath() const
{
    return m_folders.isEmpty() ? QString() : lockIn(folder());
}

QString SingleInstance::requestPath() const
{
    return m_folders.isEmpty() ? QString() : requestIn(folder());
}

SingleInstance::Role SingleInstance::claim()
{
    if (m_folders.isEmpty())
        return Role::Alone;
    if (m_locks[size_t(m_current)]->isLocked())
        return Role::First;
    // A living launcher in any folder of the list, one that had to go past
    // a folder that refused it at its start, say: this start hands over to
    // it. A lock nobody holds goes meanwhile.
    for (int i = 0; i < m_folders.size(); ++i) {
        const QString lock = lockIn(m_folders.at(i));
        if (QFileInfo(lock).isFile() && !QFileInfo(lock).isSymLink()
            && SafeLockFile::removeLeftover(lock) == SafeLockFile::Leftover::Held) {
            m_current = i;
            return Role::Other;
        }
    }
    for (int i = 0; i < m_folders.size(); ++i) {
        if (!prepare(m_folders.at(i)))
            continue;
        SafeLockFile &lock = *m_locks[size_t(i)];
        m_current = i;
        if (lock.takeOver()) {
            QFile::setPermissions(lock.path(), kOwnerOnlyFile);
            return Role::First;
        }
        // Another start took it in between.
        if (lock.error() == QLockFile::LockFailedError)
            return Role::Other;
        // The folder refuses the file: the next one.
    }
    m_current = 0;
    return Role::Alone;
}

bool SingleInstance::askToShow()
{
    // The first launcher's window comes to the front by this one's leave.
    DesktopSession::letOthersComeToFront();
    // Written beside its name and renamed into place: the first launcher
    // never sees half a request.
    return !m_folders.isEmpty()
           && PrivateFile::replace(requestPath(),
                                   QByteArray::number(QCoreApplication::applicationPid()) + '\n');
}

qint64 SingleInstance::holderPid() const
{
    return m_folders.isEmpty() ? 0 : m_locks[size_t(m_current)]->holderPid();
}

SingleInstance::HandOver SingleInstance::handOver(int waitMs)
{
    switch (claim()) {
    case Role::First: return HandOver::ShowOwn;
    case Role::Alone:
        qWarning("The launcher cannot tell whether it runs already: %s. It opens a window of "
                 "its own.",
                 m_folders.isEmpty() ? "this user has no folder for its lock file"
                                     : qUtf8Printable(QStringLiteral("no lock file can be made in ")
                                                      + m_folders.join(QStringLiteral(" or "))));
        return HandOver::ShowOwn;
    case Role::Other: break;
    }
    // A second window would break the one-window rule behind the user's
    // back: this start tells the user instead.
    if (!askToShow()) {
        qWarning("The launcher runs already, but the request to show its window could not be "
                 "written to %s.",
                 qUtf8Printable(requestPath()));
        return HandOver::Unreachable;
    }
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        const HandOver now = lookAgain();
        if (now != HandOver::NoAnswer || timer.hasExpired(waitMs))
            return now;
        QThread::msleep(kStepMs);
    }
}

SingleInstance::HandOver SingleInstance::lookAgain()
{
    if (!isPresent(requestPath()))
        return HandOver::Taken;
    // The running launcher may have ended meanwhile (closed or killed):
    // this one takes its place, and listen() takes the request.
    return claim() == Role::First ? HandOver::ShowOwn : HandOver::NoAnswer;
}

void SingleInstance::listen()
{
    if (m_watcher || m_folders.isEmpty())
        return;
    m_watcher = new QFileSystemWatcher(this);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &SingleInstance::takeRequest);
    if (!m_watcher->addPath(folder())) {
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
    // Only a regular file is a request; anything else at its place goes.
    const QString request = requestPath();
    if (!SafeLockFile::clearPlace(request) || !QFileInfo(request).isFile())
        return;
    // Removed first: the later start waits for the file to go.
    QFile::remove(request);
    emit showRequested();
}
