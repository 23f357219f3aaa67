#include "core/launch/startqueue.h"
#include "stephold.h"
#include "core/system/systemerror.h"
#include "testenv.h"
#include "testfiles.h"
#include "core/install/toolinstaller.h"

#include <QAtomicInt>
#include <QElapsedTimer>
#include <QMutex>
#include <QSignalSpy>
#include <QThread>

// The starts of tools on their own thread: where they run, the thread and
// order their attempts come back in, and an end with starts still waiting.
// The started tools are the bundle's demo tools (VXR_DEMO_REPORT,
// VXR_DEMO_QUIT: they note their start and end at once).
class TestStartQueue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startsOffCallerThreadReportsOnIt();
    void destroyedWithStartsWaitingStartsNoMore();
    void heldStartIsOverdueAndTheNextGoesOn();
    void finishDoesNotWaitForHeldStart();

private:
    QString folder() const { return ToolInstaller::extractionFolder(); }
    QString reportPath() const { return QDir::homePath() + QStringLiteral("/started.jsonl"); }
    // The file work's result for a model, its copy written when wanted.
    InstallResult copied(const QString &model, bool writeCopy) const;
};

void TestStartQueue::initTestCase()
{
    // Never the real user's files.
    QVERIFY(QDir::homePath().startsWith(QDir::tempPath()));
    qputenv("VXR_DEMO_REPORT", QFile::encodeName(reportPath()));
    qputenv("VXR_DEMO_QUIT", "1");
}

void TestStartQueue::init()
{
    QDir(QDir::homePath() + QStringLiteral("/Documents")).removeRecursively();
    QFile::remove(reportPath());
}

void TestStartQueue::cleanup()
{
    SystemSteps::setRefusal({});
    // The started tools end by themselves.
    for (const Report &report : readReports(reportPath()))
        QTRY_VERIFY_WITH_TIMEOUT(processGone(report.pid), 5000);
    init();
}

InstallResult TestStartQueue::copied(const QString &model, bool writeCopy) const
{
    InstallResult result;
    result.model = model;
    result.folder = folder();
    result.exePath = ToolInstaller::targetPath(folder(), model);
    result.bundlePath = ToolInstaller::bundlePath(model);
    result.outcome = ToolInstaller::Outcome::Copied;
    if (writeCopy) {
        ToolInstaller::ensureFolder(folder());
        result.outcome = ToolInstaller::bringUpToDate(result.bundlePath, result.exePath);
    }
    return result;
}

void TestStartQueue::startsOffCallerThreadReportsOnIt()
{
    // Every start goes through the refusal seam on the thread that starts.
    QMutex mutex;
    QList<QThread *> startThreads;
    SystemSteps::setRefusal([&](SystemError::Step step, const QString &) {
        if (step == SystemError::Step::Start) {
            QMutexLocker lock(&mutex);
            startThreads.append(QThread::currentThread());
        }
        return 0;
    });

    const QList<InstallResult> requests{copied(QStringLiteral("MXR2008"), true),
                                        copied(QStringLiteral("TR741"), false),
                                        copied(QStringLiteral("TR310AMP"), true)};
    QCOMPARE(requests.at(0).outcome, ToolInstaller::Outcome::Copied);
    QCOMPARE(requests.at(2).outcome, ToolInstaller::Outcome::Copied);

    StartQueue queue;
    QStringList models;
    QList<LaunchAttempt> attempts;
    connect(&queue, &StartQueue::finished, this,
            [&](const InstallResult &result, const LaunchAttempt &attempt) {
                QCOMPARE(QThread::currentThread(), thread());
                models.append(result.model);
                attempts.append(attempt);
            });
    for (const InstallResult &request : requests)
        queue.start(request);
    QCOMPARE(queue.pending(), requests.size());

    QTRY_COMPARE_WITH_TIMEOUT(models.size(), requests.size(), 15000);
    QCOMPARE(models, (QStringList{QStringLiteral("MXR2008"), QStringLiteral("TR741"),
                                  QStringLiteral("TR310AMP")}));
    QCOMPARE(queue.pending(), 0);
    {
        QMutexLocker lock(&mutex);
        QCOMPARE(startThreads.size(), requests.size());
        for (QThread *startThread : qAsConst(startThreads)) {
            QVERIFY(startThread != thread());
            QCOMPARE(startThread, startThreads.constFirst());
        }
    }

    // The copies that are there ran, under the ids reported; the missing
    // one is named as such.
    QVERIFY(attempts.at(0).started);
    QVERIFY(!attempts.at(1).started);
    QCOMPARE(attempts.at(1).finding.cause, LaunchDiagnosis::Cause::ToolMissing);
    QVERIFY(attempts.at(2).started);
    QTRY_COMPARE_WITH_TIMEOUT(readReports(reportPath()).size(), 2, 15000);
    QSet<qint64> reported;
    for (const Report &report : readReports(reportPath()))
        reported.insert(report.pid);
    QCOMPARE(reported, (QSet<qint64>{attempts.at(0).pid, attempts.at(2).pid}));
}

void TestStartQueue::destroyedWithStartsWaitingStartsNoMore()
{
    // The first start holds the start thread a while; the queue goes
    // meanwhile, with two more starts waiting behind it.
    QAtomicInt starts;
    SystemSteps::setRefusal([&](SystemError::Step step, const QString &) {
        if (step == SystemError::Step::Start && starts.fetchAndAddOrdered(1) == 0)
            QThread::msleep(300);
        return 0;
    });
    const InstallResult result = copied(QStringLiteral("TR7150"), true);
    QCOMPARE(result.outcome, ToolInstaller::Outcome::Copied);

    bool reported = false;
    {
        StartQueue queue;
        connect(&queue, &StartQueue::finished, this, [&] { reported = true; });
        for (int i = 0; i < 3; ++i)
            queue.start(result);
        QTRY_COMPARE(starts.loadAcquire(), 1);
    }
    // The start under way ran to its end; none came after it.
    QCOMPARE(starts.loadAcquire(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(readReports(reportPath()).size(), 1, 15000);
    QTest::qWait(300);
    QCOMPARE(readReports(reportPath()).size(), 1);
    QVERIFY(!reported);
}

void TestStartQueue::heldStartIsOverdueAndTheNextGoesOn()
{
    // The first start is held; it is told overdue, the second starts
    // meanwhile, and the first one's late answer still comes.
    const InstallResult held = copied(QStringLiteral("TR741"), true);
    const InstallResult next = copied(QStringLiteral("MXR2008"), true);
    StepHold hold(SystemError::Step::Start, held.model + QStringLiteral(".exe"));
    QList<LaunchAttempt> logged;
    QMutex mutex;

    StartQueue queue(nullptr, 300);
    queue.setAttemptHook([&](const LaunchAttempt &attempt) {
        QMutexLocker lock(&mutex);
        logged.append(attempt);
    });
    QSignalSpy overdue(&queue, &StartQueue::overdue);
    QSignalSpy finished(&queue, &StartQueue::finished);
    queue.start(held);
    queue.start(next);
    QVERIFY(hold.waitHeld());

    QTRY_COMPARE_WITH_TIMEOUT(overdue.size(), 1, 5000);
    QCOMPARE(overdue.first().at(0).value<InstallResult>().model, held.model);
    const auto told = overdue.first().at(1).value<LaunchAttempt>();
    QVERIFY(!told.started);
    QCOMPARE(told.finding.cause, LaunchDiagnosis::Cause::StartOverdue);
    QCOMPARE(told.finding.path, held.exePath);

    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 15000);
    QCOMPARE(finished.first().at(0).value<InstallResult>().model, next.model);
    QVERIFY(finished.first().at(1).value<LaunchAttempt>().started);
    QCOMPARE(queue.pending(), 1);

    hold.letGo();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 15000);
    QCOMPARE(finished.at(1).at(0).value<InstallResult>().model, held.model);
    QVERIFY(finished.at(1).at(1).value<LaunchAttempt>().started);
    QCOMPARE(queue.pending(), 0);
    QCOMPARE(overdue.size(), 1);

    // The log had each: the overdue start, the next one, the late answer.
    QMutexLocker lock(&mutex);
    QCOMPARE(logged.size(), 3);
    QCOMPARE(logged.at(0).finding.cause, LaunchDiagnosis::Cause::StartOverdue);
    QCOMPARE(logged.at(1).placed.model, next.model);
    QCOMPARE(logged.at(2).placed.model, held.model);
    QVERIFY(logged.at(2).started);
    // Both tools ran (and are waited for before the next test).
    QTRY_COMPARE_WITH_TIMEOUT(readReports(reportPath()).size(), 2, 15000);
}

void TestStartQueue::finishDoesNotWaitForHeldStart()
{
    // A start the system never answers: the end gives it its deadline and
    // no more, and nothing comes back after, even once the start answers
    // with the queue gone.
    const InstallResult held = copied(QStringLiteral("TR7150"), true);
    StepHold hold(SystemError::Step::Start, held.model + QStringLiteral(".exe"));
    QAtomicInt hooked;
    bool reported = false;
    {
        StartQueue queue;
        queue.setAttemptHook([&](const LaunchAttempt &) { hooked.ref(); });
        connect(&queue, &StartQueue::finished, this, [&] { reported = true; });
        queue.start(held);
        queue.start(copied(QStringLiteral("MXR2008"), true));
        QVERIFY(hold.waitHeld());
        QVERIFY(StepHold::givenUpOn(queue));
    }
    hold.letGo();
    // The held start runs to its end on its own thread.
    QTRY_COMPARE_WITH_TIMEOUT(hooked.loadAcquire(), 1, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(readReports(reportPath()).size(), 1, 15000);
    QTest::qWait(300);
    QVERIFY(!reported);
    QCOMPARE(hooked.loadAcquire(), 1);
}

VXRTUNE_TEST_MAIN(TestStartQueue)
#include "tst_startqueue.moc"
