#include "core/instance/singleinstance.h"
#include "core/system/fileentry.h"
#include "testenv.h"
#include "testfiles.h"

#include <QProcess>
#include <QSysInfo>

#include <sys/stat.h>

// One launcher per user: two objects in this process stand for two
// launchers (each holds its own lock file handle), and this binary run
// again as a child stands for a launcher that is killed or hands over.
namespace {

const char kHoldFlag[] = "--hold";
const char kHandOverFlag[] = "--hand-over";

// Child exit codes of --hand-over.
constexpr int kHandedOver = 0;
constexpr int kShowsOwn = 3;

// --hold FOLDER: claims, says "First" or the like, and runs until killed.
// --hand-over FOLDER WAIT_MS: a plain start's check; the exit code says what
// it decided.
int runChild(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    SingleInstance instance(QString::fromLocal8Bit(argv[2]));
    if (qstrcmp(argv[1], kHandOverFlag) == 0)
        return instance.handOver(argc > 3 ? QByteArray(argv[3]).toInt() : 5000) ? kHandedOver
                                                                                 : kShowsOwn;
    const SingleInstance::Role role = instance.claim();
    QTextStream(stdout) << (role == SingleInstance::Role::First ? "First" : "not first") << Qt::endl;
    return app.exec();
}

QString role(SingleInstance::Role r)
{
    switch (r) {
    case SingleInstance::Role::First:
        return QStringLiteral("First");
    case SingleInstance::Role::Other:
        return QStringLiteral("Other");
    case SingleInstance::Role::Alone:
        return QStringLiteral("Alone");
    }
    return QString();
}

// A child holding the lock of folder, until killed.
class Holder
{
public:
    explicit Holder(const QString &folder)
    {
        m_process.start(QCoreApplication::applicationFilePath(),
                        {QString::fromLatin1(kHoldFlag), folder});
        m_process.waitForReadyRead(10000);
        m_said = QString::fromUtf8(m_process.readAllStandardOutput().trimmed());
    }
    ~Holder() { killHard(); }

    QString said() const { return m_said; }
    qint64 pid() const { return m_pid; }

    // SIGKILL, as a crash or the task manager ends a launcher: no clean-up.
    void killHard()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_pid = m_process.processId();
        m_process.kill();
        m_process.waitForFinished(5000);
    }

private:
    QProcess m_process;
    QString m_said;
    qint64 m_pid = 0;
};

bool setModified(const QString &path, const QDateTime &when)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.setFileTime(when, QFileDevice::FileModificationTime);
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void secondAsksFirstToShow();
    void requestBeforeListening();
    void leftoverLock_data();
    void leftoverLock();
    void handOver_data();
    void handOver();
    void noPlaceForTheLock();
    void defaultFolderIsTheUsers();

private:
    QString m_folder;
    QTemporaryDir *m_dir = nullptr;
};

void TestSingleInstance::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    // Made by the first claim.
    m_folder = m_dir->filePath(QStringLiteral("instance"));
}

void TestSingleInstance::cleanup()
{
    delete m_dir;
    m_dir = nullptr;
}

void TestSingleInstance::secondAsksFirstToShow()
{
    auto *first = new SingleInstance(m_folder);
    QCOMPARE(role(first->claim()), QStringLiteral("First"));
    QCOMPARE(role(first->claim()), QStringLiteral("First"));
    QSignalSpy shown(first, &SingleInstance::showRequested);
    first->listen();
    QCOMPARE(shown.count(), 0);

    SingleInstance second(m_folder);
    QCOMPARE(role(second.claim()), QStringLiteral("Other"));
    for (int request = 1; request <= 2; ++request) {
        QVERIFY(second.askToShow());
        QTRY_COMPARE(shown.count(), request);
        // Taken: the asking start sees its request go.
        QVERIFY(!isPresent(second.requestPath()));
    }

    // The first ends cleanly: the next start is the first.
    delete first;
    QVERIFY(!isPresent(second.lockPath()));
    QCOMPARE(role(second.claim()), QStringLiteral("First"));
}

void TestSingleInstance::requestBeforeListening()
{
    // Two starts at the same moment: the loser's request may come before
    // the winner watches; the winner takes it when it begins to.
    SingleInstance winner(m_folder);
    QCOMPARE(role(winner.claim()), QStringLiteral("First"));
    SingleInstance loser(m_folder);
    QCOMPARE(role(loser.claim()), QStringLiteral("Other"));
    QVERIFY(loser.askToShow());

    QSignalSpy shown(&winner, &SingleInstance::showRequested);
    winner.listen();
    QCOMPARE(shown.count(), 1);
    QVERIFY(!isPresent(winner.requestPath()));
    // Once only, and later requests still come through.
    QTest::qWait(200);
    QCOMPARE(shown.count(), 1);
    QVERIFY(loser.askToShow());
    QTRY_COMPARE(shown.count(), 2);
}

void TestSingleInstance::leftoverLock_data()
{
    QTest::addColumn<QString>("leftover");
    QTest::addColumn<int>("ageSeconds");   // the lock file's age
    QTest::addColumn<QString>("expected"); // the next start's role

    QTest::newRow("launcher killed (SIGKILL)") << "killed" << 0 << "First";
    QTest::newRow("lock file naming a dead process, as the toolkit writes it")
        << "dead pid" << 0 << "First";
    // Process ids start afresh when the system (or wine) starts again.
    QTest::newRow("lock file naming this process, left by an earlier one")
        << "own pid" << 0 << "First";
    QTest::newRow("empty lock file of a launcher killed while making it")
        << "empty" << 10 << "First";
    QTest::newRow("living launcher's lock, an hour old") << "living" << 3600 << "Other";
    QTest::newRow("a FIFO at the lock's place") << "fifo" << 0 << "First";
}

void TestSingleInstance::leftoverLock()
{
    QFETCH(QString, leftover);
    QFETCH(int, ageSeconds);
    QFETCH(QString, expected);

    const SingleInstance probe(m_folder);
    const QString lockPath = probe.lockPath();
    QVERIFY(QDir().mkpath(m_folder));
    Holder holder(m_folder);
    QCOMPARE(holder.said(), QStringLiteral("First"));
    if (leftover != QLatin1String("living")) {
        holder.killHard();
        QVERIFY(isPresent(lockPath)); // a killed launcher leaves its file
    }
    if (leftover == QLatin1String("dead pid")) {
        QVERIFY(writeFile(lockPath, QByteArray::number(holder.pid()) + "\ntst_singleinstance\n"
                                        + QSysInfo::machineHostName().toUtf8() + '\n'));
    } else if (leftover == QLatin1String("own pid")) {
        QVERIFY(writeFile(lockPath, QByteArray::number(QCoreApplication::applicationPid())
                                        + "\ntst_singleinstance\n"
                                        + QSysInfo::machineHostName().toUtf8() + '\n'));
    } else if (leftover == QLatin1String("empty")) {
        QVERIFY(writeFile(lockPath, QByteArray()));
    } else if (leftover == QLatin1String("fifo")) {
        QVERIFY(QFile::remove(lockPath));
        QCOMPARE(::mkfifo(QFile::encodeName(lockPath).constData(), 0600), 0);
    }
    if (ageSeconds)
        QVERIFY(setModified(lockPath, QDateTime::currentDateTime().addSecs(-ageSeconds)));

    SingleInstance next(m_folder);
    QCOMPARE(role(next.claim()), expected);
    if (expected == QLatin1String("Other")) {
        // Killed at last: now the next start takes over.
        holder.killHard();
        QCOMPARE(role(next.claim()), QStringLiteral("First"));
    }
    QVERIFY(QFileInfo(lockPath).isFile());
}

void TestSingleInstance::handOver_data()
{
    QTest::addColumn<QString>("first");     // what the first launcher does
    QTest::addColumn<int>("expectedExit");  // the later start's decision
    QTest::addColumn<int>("expectedShown"); // showRequested() in the first

    QTest::newRow("nobody runs: shows its own") << "none" << kShowsOwn << 0;
    QTest::newRow("the first listens: handed over") << "listens" << kHandedOver << 1;
    // Still starting: it shows its window anyway, and takes the request then.
    QTest::newRow("the first never takes it: handed over after the wait")
        << "silent" << kHandedOver << 0;
    // Closed while the request waited: the later start becomes the first.
    QTest::newRow("the first ends meanwhile: shows its own") << "ends" << kShowsOwn << 0;
}

void TestSingleInstance::handOver()
{
    QFETCH(QString, first);
    QFETCH(int, expectedExit);
    QFETCH(int, expectedShown);

    auto *running = new SingleInstance(m_folder);
    QSignalSpy shown(running, &SingleInstance::showRequested);
    if (first == QLatin1String("none"))
        delete running;
    else
        QCOMPARE(role(running->claim()), QStringLiteral("First"));
    if (first == QLatin1String("listens"))
        running->listen();

    QProcess later;
    QSignalSpy finished(&later, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
    later.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(kHandOverFlag), m_folder, QStringLiteral("3000")});
    if (first == QLatin1String("ends")) {
        const QString request = running->requestPath();
        QTRY_VERIFY(isPresent(request));
        delete running;
        // Its request stays for the new first launcher to take.
        QVERIFY(finished.wait(10000));
        QVERIFY(isPresent(request));
    } else {
        QVERIFY(finished.wait(10000));
    }
    QCOMPARE(later.exitStatus(), QProcess::NormalExit);
    QCOMPARE(later.exitCode(), expectedExit);
    if (first != QLatin1String("none") && first != QLatin1String("ends")) {
        QCOMPARE(shown.count(), expectedShown);
        delete running;
    }
}

void TestSingleInstance::noPlaceForTheLock()
{
    // A file where the folder should be, and no folder at all: the launcher
    // runs on its own, with a warning that says why.
    QVERIFY(writeFile(m_folder, "not a folder\n"));
    for (const QString &folder : {m_folder, QString()}) {
        SingleInstance instance(folder);
        QCOMPARE(role(instance.claim()), QStringLiteral("Alone"));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("cannot tell whether it runs already")));
        QVERIFY(!instance.handOver(0));
    }
    QCOMPARE(contentOf(m_folder), QByteArray("not a folder\n"));
}

void TestSingleInstance::defaultFolderIsTheUsers()
{
    // Below the runtime folder the private home sets (XDG_RUNTIME_DIR).
    QCOMPARE(SingleInstance::defaultFolder(),
             qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/VXRTUNE"));
}

int main(int argc, char *argv[])
{
    if (argc > 1 && (qstrcmp(argv[1], kHoldFlag) == 0 || qstrcmp(argv[1], kHandOverFlag) == 0))
        return runChild(argc, argv);
    return runTestSuite<TestSingleInstance>(argc, argv);
}

#include "tst_singleinstance.moc"
