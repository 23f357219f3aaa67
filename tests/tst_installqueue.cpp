#include "core/launch/installqueue.h"
#include "stephold.h"
#include "testenv.h"
#include "testfiles.h"
#include "core/install/toolinstaller.h"
#include "vxrtune_facts.h"

#include <QElapsedTimer>
#include <QLockFile>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include <memory>

// The click's file work on its own thread: order, the thread results come
// back on, the requester's event loop meanwhile, and an end mid-work.
class TestInstallQueue : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void reportsInRequestOrderOnCallerThread();
    void callerRunsWhileWorkWaits();
    void destroyedWhileWaitingPublishesNothing();
    void closedWithHugeFileAtCopy();
    void finishDoesNotWaitForHeldWork();

private:
    QString folder() const { return ToolInstaller::extractionFolder(); }
    QString copyOf(const QString &model) const
    {
        return ToolInstaller::targetPath(folder(), model);
    }
    QString lockPath() const { return folder() + QStringLiteral(".vxrtune.lock"); }
};

void TestInstallQueue::init()
{
    // Never the real user's files.
    QVERIFY(QDir::homePath().startsWith(QDir::tempPath()));
    QDir(QDir::homePath() + QStringLiteral("/Documents")).removeRecursively();
}

void TestInstallQueue::cleanup()
{
    QDir(QDir::homePath() + QStringLiteral("/Documents")).removeRecursively();
}

void TestInstallQueue::reportsInRequestOrderOnCallerThread()
{
    InstallQueue queue;
    QStringList models;
    QList<QThread *> threads;
    QList<ToolInstaller::Outcome> outcomes;
    connect(&queue, &InstallQueue::finished, this, [&](const InstallResult &result) {
        models.append(result.model);
        threads.append(QThread::currentThread());
        outcomes.append(result.outcome);
        // All the start and its diagnosis need.
        QCOMPARE(result.exePath, copyOf(result.model));
        QCOMPARE(result.folder, folder());
        QCOMPARE(result.bundlePath, ToolInstaller::bundlePath(result.model));
    });

    const QStringList requested{QStringLiteral(VXRTUNE_MODEL_6), QStringLiteral(VXRTUNE_MODEL_1),
                                QStringLiteral(VXRTUNE_MODEL_4), QStringLiteral(VXRTUNE_MODEL_1)};
    for (const QString &model : requested)
        queue.enqueue(model);
    QCOMPARE(queue.pending(), requested.size());

    QTRY_COMPARE(models.size(), requested.size());
    QCOMPARE(models, requested);
    for (QThread *thread : qAsConst(threads))
        QCOMPARE(thread, QThread::currentThread());
    using O = ToolInstaller::Outcome;
    QCOMPARE(outcomes, (QList<O>{O::Copied, O::Copied, O::Copied, O::UpToDate}));
    QCOMPARE(queue.pending(), 0);
    for (const QString &model : requested)
        QCOMPARE(contentOf(copyOf(model)), contentOf(ToolInstaller::bundlePath(model)));
}

void TestInstallQueue::callerRunsWhileWorkWaits()
{
    // Another launcher holds the lock, so the work waits for it.
    QVERIFY(QDir().mkpath(folder()));
    auto other = std::make_unique<QLockFile>(lockPath());
    QVERIFY(other->tryLock(0));

    InstallQueue queue;
    QSignalSpy finished(&queue, &InstallQueue::finished);
    int ticks = 0;
    QTimer probe;
    connect(&probe, &QTimer::timeout, this, [&] { ++ticks; });
    probe.start(10);

    queue.enqueue(QStringLiteral(VXRTUNE_MODEL_2));
    // This thread's event loop goes on while the request waits.
    QTRY_VERIFY(ticks >= 20);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(queue.pending(), 1);
    QVERIFY(!lstatOf(copyOf(QStringLiteral(VXRTUNE_MODEL_2))).exists);

    other.reset();
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).value<InstallResult>().outcome, ToolInstaller::Outcome::Copied);
}

void TestInstallQueue::destroyedWhileWaitingPublishesNothing()
{
    QVERIFY(QDir().mkpath(folder()));
    QLockFile other(lockPath());
    QVERIFY(other.tryLock(0));

    bool reported = false;
    {
        InstallQueue queue;
        connect(&queue, &InstallQueue::finished, this, [&] { reported = true; });
        queue.enqueue(QStringLiteral(VXRTUNE_MODEL_5));
        queue.enqueue(QStringLiteral(VXRTUNE_MODEL_4));
        QTest::qWait(300);
        QCOMPARE(queue.pending(), 2);
        // Returns while the lock is still held elsewhere: the wait is
        // abandoned, the request behind it dropped.
    }
    QVERIFY(other.isLocked());
    other.unlock();
    QTest::qWait(200);

    QVERIFY(!reported);
    QCOMPARE(QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                      | QDir::NoDotAndDotDot),
             QStringList());
}

void TestInstallQueue::closedWithHugeFileAtCopy()
{
    // A 64 GB file (sparse) at the copy's place, the window closed while the
    // work runs: it ends within a second, whatever the work was doing.
    QVERIFY(QDir().mkpath(folder()));
    {
        QFile huge(copyOf(QStringLiteral(VXRTUNE_MODEL_4)));
        QVERIFY(huge.open(QIODevice::WriteOnly));
        if (!huge.resize(qint64(64) << 30))
            QSKIP("the file system holds no 64 GB sparse file");
    }
    QElapsedTimer closing;
    {
        InstallQueue queue;
        queue.enqueue(QStringLiteral(VXRTUNE_MODEL_4));
        QTest::qWait(300);
        closing.start();
    }
    QVERIFY2(closing.elapsed() < 1000, qPrintable(QString::number(closing.elapsed())));
}

void TestInstallQueue::finishDoesNotWaitForHeldWork()
{
    // The copy's write held for good (a share that hangs): the end gives
    // it its deadline and no more. Let go later, the work sees the stop and
    // publishes nothing.
    const QString model = QStringLiteral(VXRTUNE_MODEL_2);
    StepHold hold(SystemError::Step::Write, copyOf(model));
    bool reported = false;
    {
        InstallQueue queue;
        connect(&queue, &InstallQueue::finished, this, [&] { reported = true; });
        queue.enqueue(model);
        QVERIFY(hold.waitHeld());
        QVERIFY(StepHold::givenUpOn(queue));
    }
    hold.letGo();
    QTest::qWait(500);
    QVERIFY(!reported);
    QCOMPARE(QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                      | QDir::NoDotAndDotDot),
             QStringList());
}

VXRTUNE_TEST_MAIN(TestInstallQueue)
#include "tst_installqueue.moc"
