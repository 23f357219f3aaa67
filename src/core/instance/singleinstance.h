#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class SafeLockFile;
class QFileSystemWatcher;
class QTimer;

// One launcher window per user. The first launcher holds a lock file in a
// folder of the user's own and watches that folder; a later plain start
// finds the lock held by a living launcher, leaves a request file beside it
// and ends once the first one has taken the request, which then shows its
// window. A lock left by a launcher that was killed names a process that is
// gone, and the next start takes it over.
//
// The folder is the first usable one of a list (the session's runtime
// folder, then one in the user's configuration): a folder that is not the
// user's own, that others may write, or that refuses the files leaves the
// rule to the next. A start looks for a living launcher in every folder of
// the list before it takes the first usable one, so a launcher that had to
// go further is still found. The lock and request files are never opened
// through a link nor when they are not regular files, and only the user may
// read or write them.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Role {
        First, // this object holds the lock
        Other, // a living launcher holds it
        Alone, // no lock can be had anywhere (every folder refuses it): run without
    };

    enum class HandOver {
        Taken,   // the running launcher took the request: this start ends
        ShowOwn, // this start is the first, or cannot tell: it shows its window
        NoAnswer,   // a launcher runs but has not taken the request in time
        Unreachable // a launcher runs, but no request can be put where it looks
    };

    // How long a later start waits for the running launcher to take its
    // request before it tells the user that one runs but does not answer.
    static constexpr int kAnswerWaitMs = 2000;

    // Per user and local to this machine, in order: the session's runtime
    // folder on Unix (the local, not roaming, application data on Windows),
    // then a folder named after this machine in the user's configuration
    // folder.
    static QStringList defaultFolders();

    explicit SingleInstance(const QStringList &folders = defaultFolders(),
                            QObject *parent = nullptr);
    explicit SingleInstance(const QString &folder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // What a plain start calls first.
    HandOver handOver(int waitMs = kAnswerWaitMs);

    // After NoAnswer, asked again while the user is told: Taken once the
    // request went, ShowOwn once the running launcher has ended and this one
    // holds the lock, NoAnswer while neither.
    HandOver lookAgain();

    // Tries to become the first launcher, never waiting.
    Role claim();

    // Leaves the request to show the window for the first launcher. False
    // when the request could not be written.
    bool askToShow();

    // The process id the lock's holder wrote; 0 when none can be read.
    qint64 holderPid() const;

    // For the first launcher: from now on emits showRequested() for every
    // request, including, at once, one that came before.
    void listen();

    // The folder in use: the one whose lock this object or a living
    // launcher holds; before claim(), the first of the list.
    QString folder() const;
    QString lockPath() const;
    QString requestPath() const;

signals:
    void showRequested();

private:
    void takeRequest();

    QStringList m_folders;
    std::vector<std::unique_ptr<SafeLockFile>> m_locks; // one per folder
    int m_current = 0;
    QFileSystemWatcher *m_watcher = nullptr;
    QTimer *m_poll = nullptr;
};
