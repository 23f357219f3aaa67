#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

class QFileSystemWatcher;
class QTimer;

// One launcher window per user. The first launcher holds a lock file in a
// folder of the user's own and watches that folder; a later plain start
// finds the lock held by a living launcher, leaves a request file beside it
// and ends once the first one has taken the request, which then shows its
// window. A lock left by a launcher that was killed names a process that is
// gone, and the next start takes it over.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Role {
        First, // this object holds the lock
        Other, // a living launcher holds it
        Alone, // no lock can be had here (the folder refuses it): run without
    };

    // How long a later start waits for the first launcher to take its request.
    static constexpr int kHandOverWaitMs = 5000;

    // Per user and local to this machine: the session's runtime folder on
    // Unix, the local (not roaming) application data on Windows.
    static QString defaultFolder();

    explicit SingleInstance(const QString &folder = defaultFolder(), QObject *parent = nullptr);

    // What a plain start calls first: true when another launcher runs and
    // has taken the request to show its window, so this one ends. False when
    // this one is the first, or cannot tell: it then shows a window of its own.
    bool handOver(int waitMs = kHandOverWaitMs);

    // Tries to become the first launcher, never waiting.
    Role claim();

    // Leaves the request to show the window for the first launcher. False
    // when the request could not be written.
    bool askToShow();

    // For the first launcher: from now on emits showRequested() for every
    // request, including, at once, one that came before.
    void listen();

    QString lockPath() const { return m_lockPath; }
    QString requestPath() const { return m_requestPath; }

signals:
    void showRequested();

private:
    void takeRequest();

    QString m_folder;
    QString m_lockPath;
    QString m_requestPath;
    QLockFile m_lock;
    QFileSystemWatcher *m_watcher = nullptr;
    QTimer *m_poll = nullptr;
};
