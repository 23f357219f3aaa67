#pragma once

#include "core/install/toolinstaller.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <memory>

// A folder that refused the launcher (Documents) before the copy went to
// the fallback folder: what its file work did, and the system's code.
struct PlaceRefusal
{
    QString folder; // empty when no folder was refused
    ToolInstaller::Outcome outcome = ToolInstaller::Outcome::CopyFailed;
    SystemError error; // the refusal of the file work, or of the start there
};

// What the file work for one click found and did: everything the start and,
// when it fails, the error box's diagnosis need.
struct InstallResult
{
    QString model;
    QString folder;     // the extraction folder, with its trailing slash
    QString exePath;    // the copy's full path, to start
    QString bundlePath; // the bundle entry the copy comes from
    ToolInstaller::Outcome outcome = ToolInstaller::Outcome::CopyFailed;
    SystemError error; // the system's refusal behind a failed outcome, if one came
    // The up-to-date copy, held unchanged until it is started (Windows); let
    // go by the start, or with the last copy of the result.
    std::shared_ptr<HeldFile> held;
    // Set when this is the fallback folder's work: Documents' refusal.
    PlaceRefusal refused;
};

// Runs the file work of clicks (the folder step, the digests, the copy and
// the wait for another launcher's lock) on a thread of its own, so that the
// window that asks for it keeps drawing and taking input. Requests are
// worked off one at a time in the order they came, and each is reported back
// on the requester's thread by finished(), in the same order.
//
// Work crosses threads here and in StartQueue only, by queued calls alone:
// requests go out to an object living on the worker thread, results come
// back to this object.
class InstallQueue : public QObject
{
    Q_OBJECT

public:
    // lockWaitMs bounds the wait for another launcher's lock.
    explicit InstallQueue(QObject *parent = nullptr, int lockWaitMs = LauncherLock::kDefaultWaitMs);
    // Asks the work under way to stop at its next safe point (a copy's
    // temporary file goes, nothing half-written is published), drops the
    // requests still waiting, and returns once the thread has ended. No
    // finished() comes after.
    ~InstallQueue() override;

    // Queues the file work for a model: ensure the extraction folder, then
    // bring the model's copy up to date, in Documents or, where Documents
    // refuses the launcher, in the fallback folder (ToolPlacement).
    void enqueue(const QString &model);

    // Requests queued or under way.
    int pending() const { return m_pending; }

signals:
    // The work for a model is done.
    void finished(const InstallResult &result);

    void workRequested(const QString &model, QPrivateSignal);
    void workDone(const InstallResult &result, QPrivateSignal);

private:
    void work(const QString &model);
    void onWorkDone(const InstallResult &result);

    QThread m_thread;
    QObject m_worker; // lives on m_thread: the context of work()
    ToolInstaller::StopFlag m_stop{false};
    int m_pending = 0;
    const int m_lockWaitMs;
};

Q_DECLARE_METATYPE(InstallResult)
