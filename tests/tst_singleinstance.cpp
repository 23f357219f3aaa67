#include "core/instance/singleinstance.h"
#include "core/system/fileentry.h"
#include "testenv.h"
#include "testfiles.h"

#include <QProcess>
#include <QSysInfo>

#include <sys/stat.h>
#include <unistd.h>

// One launcher per user: two objects in this process stand for two
// launchers (each holds its own lock file handle), and this binary run
// again as a child stands for a launcher that is killed or hands over.
namespace {

const char kHoldFlag[] = "--hold";
const char kHandOverFlag[] = "--hand-over";

// Child exit codes of --hand-over.
constexpr int kHandedOver = 0;
constexpr int kShowsOwn = 3;
constexpr int kNoAnswer = 4;
constexpr int kUnreachable = 5;

// The account that owns what "another account's" folders are made of.
constexpr uid_t kOtherUid = 65534;

// --hold FOLDER: claims, says "First" or the like, and runs until killed.
// --hand-over FOLDER WAIT_MS: a plain start's check; the exit code says what
// it decided.
int runChild(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    SingleInstance instance(QString::fromLocal8Bit(argv[2]));
    if (qstrcmp(argv[1], kHandOverFlag) == 0) {
        switch (instance.handOver(argc > 3 ? QByteArray(argv[3]).toInt() : 2000)) {
        case SingleInstance::HandOver::Taken: return kHandedOver;
        case SingleInstance::HandOver::ShowOwn: return kShowsOwn;
        case SingleInstance::HandOver::NoAnswer:
            // Whom the box would name.
            QTextStream(stdout) << instance.holderPid() << Qt::endl;
            return kNoAnswer;
        case SingleInstance::HandOver::Unreachable: return kUnreachable;
        }
    }
    const SingleInstance::Role role = instance.claim();
    QTextStream(stdout) << (role == SingleInstance::Role::First ? "First" : "not first")
                        << Qt::endl;
    return app.exec();
}

QString role(SingleInstance::Role r)
{
    switch (r) {
    case SingleInstance::Role::First: return QStringLiteral("First");
    case SingleInstance::Role::Other: return QStringLiteral("Other");
    case SingleInstance::Role::Alone: return QStringLiteral("Alone");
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

int modeOf(const QString &path)
{
    return lstatOf(path).mode & 07777;
}

bool makeLink(const QString &target, const QString &path)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData())
           == 0;
}

bool setModified(const QString &path, const QDateTime &when)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly)
           && file.setFileTime(when, QFileDevice::FileModificationTime);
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
    void noAnswer_data();
    void noAnswer();
    void unusableFolder_data();
    void unusableFolder();
    void launcherFurtherDownIsFound();
    void oddThingsAtThePlaces_data();
    void oddThingsAtThePlaces();
    void noPlaceForTheLock();
    void defaultFolders_data();
    void defaultFolders();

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
    // Stopped, hung or still starting: the user is told (the box goes by
    // itself should it answer later).
    QTest::newRow("the first never takes it: no answer after the wait")
        << "silent" << kNoAnswer << 0;
    // Closed while the request waited: the later start becomes the first.
    QTest::newRow("the first ends meanwhile: shows its own") << "ends" << kShowsOwn << 0;
    // A folder at the request's place: no second window behind the user's
    // back, the later start says so.
    QTest::newRow("no request can be put: told, no window") << "blocked" << kUnreachable << 0;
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
    if (first == QLatin1String("listens") || first == QLatin1String("blocked"))
        running->listen();
    if (first == QLatin1String("blocked"))
        QVERIFY(QDir().mkpath(running->requestPath()));

    QProcess later;
    QSignalSpy finished(&later, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
    later.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(kHandOverFlag), m_folder, QStringLiteral("2000")});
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
    if (expectedExit == kNoAnswer)
        QCOMPARE(later.readAllStandardOutput().trimmed().toLongLong(),
                 QCoreApplication::applicationPid());
    if (first != QLatin1String("none") && first != QLatin1String("ends")) {
        QCOMPARE(shown.count(), expectedShown);
        delete running;
    }
}

void TestSingleInstance::noAnswer_data()
{
    QTest::addColumn<QString>("then");     // what the silent first launcher does next
    QTest::addColumn<QString>("expected"); // lookAgain() afterwards

    QTest::newRow("answers late: its window shows, this start ends") << "listens"
                                                                     << "Taken";
    QTest::newRow("ends: this start shows its own window") << "ends"
                                                           << "ShowOwn";
    QTest::newRow("stays silent") << "nothing"
                                  << "NoAnswer";
}

void TestSingleInstance::noAnswer()
{
    QFETCH(QString, then);
    QFETCH(QString, expected);
    const auto name = [](SingleInstance::HandOver h) {
        return h == SingleInstance::HandOver::Taken     ? QStringLiteral("Taken")
               : h == SingleInstance::HandOver::ShowOwn ? QStringLiteral("ShowOwn")
                                                        : QStringLiteral("NoAnswer");
    };

    auto *first = new SingleInstance(m_folder);
    QCOMPARE(role(first->claim()), QStringLiteral("First"));
    SingleInstance later(m_folder);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(name(later.handOver(300)), QStringLiteral("NoAnswer"));
    QVERIFY(timer.elapsed() >= 300);
    QCOMPARE(later.holderPid(), QCoreApplication::applicationPid());
    QCOMPARE(name(later.lookAgain()), QStringLiteral("NoAnswer"));

    QSignalSpy shown(first, &SingleInstance::showRequested);
    if (then == QLatin1String("listens")) {
        first->listen();
        QCOMPARE(shown.count(), 1);
    } else if (then == QLatin1String("ends")) {
        delete first;
        first = nullptr;
    }
    QCOMPARE(name(later.lookAgain()), expected);
    if (expected == QLatin1String("ShowOwn")) {
        QCOMPARE(role(later.claim()), QStringLiteral("First"));
        // Its own request waits for its own window.
        QSignalSpy own(&later, &SingleInstance::showRequested);
        later.listen();
        QCOMPARE(own.count(), 1);
    }
    delete first;
}

void TestSingleInstance::unusableFolder_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<bool>("needsRoot"); // another account's files
    QTest::addColumn<bool>("needsUser"); // permission bits, which bind no root

    QTest::newRow("read-only folder") << "read-only" << false << true;
    QTest::newRow("read-only parent, no folder yet") << "read-only parent" << false << true;
    QTest::newRow("a folder at the lock's place") << "lock is folder" << false << false;
    QTest::newRow("a folder at the request's place") << "request is folder" << false << false;
    QTest::newRow("a file where the folder should be") << "file" << false << false;
    QTest::newRow("a link where the folder should be") << "link" << false << false;
    QTest::newRow("another account's folder") << "other owner" << true << false;
}

void TestSingleInstance::unusableFolder()
{
    QFETCH(QString, obstacle);
    QFETCH(bool, needsRoot);
    QFETCH(bool, needsUser);
    if (needsRoot && ::geteuid() != 0)
        QSKIP("only root can give a folder to another account");
    if (needsUser && ::geteuid() == 0)
        QSKIP("permission bits do not bind root; tst_singleinstance_unprivileged covers it");

    const QString parent = m_dir->filePath(QStringLiteral("runtime"));
    const QString primary = parent + QStringLiteral("/VXRTUNE");
    const QString fallback = m_dir->filePath(QStringLiteral("config/VXRTUNE-instance-host"));
    QVERIFY(QDir().mkpath(parent));
    const QString elsewhere = m_dir->filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere));
    if (obstacle == QLatin1String("read-only")) {
        QVERIFY(QDir().mkpath(primary));
        QVERIFY(chmodPath(primary, 0500));
    } else if (obstacle == QLatin1String("read-only parent")) {
        QVERIFY(chmodPath(parent, 0500));
    } else if (obstacle == QLatin1String("lock is folder")) {
        QVERIFY(QDir().mkpath(primary + QStringLiteral("/launcher.lock")));
    } else if (obstacle == QLatin1String("request is folder")) {
        QVERIFY(QDir().mkpath(primary + QStringLiteral("/show.request/inside")));
    } else if (obstacle == QLatin1String("file")) {
        QVERIFY(writeFile(primary, "not a folder\n"));
    } else if (obstacle == QLatin1String("link")) {
        QVERIFY(makeLink(elsewhere, primary));
    } else if (obstacle == QLatin1String("other owner")) {
        QVERIFY(QDir().mkpath(primary));
        QCOMPARE(::chown(QFile::encodeName(primary).constData(), kOtherUid, kOtherUid), 0);
        QVERIFY(chmodPath(primary, 0777));
    }

    // Two launchers: one window.
    auto *first = new SingleInstance(QStringList{primary, fallback});
    QCOMPARE(role(first->claim()), QStringLiteral("First"));
    QCOMPARE(first->folder(), fallback);
    QSignalSpy shown(first, &SingleInstance::showRequested);
    first->listen();
    SingleInstance second(QStringList{primary, fallback});
    QCOMPARE(role(second.claim()), QStringLiteral("Other"));
    QCOMPARE(second.folder(), fallback);
    QVERIFY(second.askToShow());
    QTRY_COMPARE(shown.count(), 1);

    // The user's rights only, and nothing of this start in the other place.
    QCOMPARE(modeOf(fallback), 0700);
    QCOMPARE(modeOf(first->lockPath()), 0600);
    QCOMPARE(entriesOf(elsewhere), QStringList());
    if (obstacle == QLatin1String("other owner"))
        QCOMPARE(entriesOf(primary), QStringList());
    delete first;
    reopenFolders(m_dir->path());
}

void TestSingleInstance::launcherFurtherDownIsFound()
{
    // A launcher that started while the first folder refused it runs from
    // the second; a start once the first folder works again still finds it.
    const QString primary = m_dir->filePath(QStringLiteral("runtime/VXRTUNE"));
    const QString fallback = m_dir->filePath(QStringLiteral("config/VXRTUNE-instance-host"));
    QVERIFY(QDir().mkpath(QFileInfo(primary).path()));
    QVERIFY(writeFile(primary, "in the way\n"));
    SingleInstance first(QStringList{primary, fallback});
    QCOMPARE(role(first.claim()), QStringLiteral("First"));
    QCOMPARE(first.folder(), fallback);
    QSignalSpy shown(&first, &SingleInstance::showRequested);
    first.listen();

    QVERIFY(QFile::remove(primary));
    SingleInstance second(QStringList{primary, fallback});
    QCOMPARE(role(second.claim()), QStringLiteral("Other"));
    QCOMPARE(second.folder(), fallback);
    QVERIFY(second.askToShow());
    QTRY_COMPARE(shown.count(), 1);
}

void TestSingleInstance::oddThingsAtThePlaces_data()
{
    QTest::addColumn<QString>("place"); // launcher.lock or show.request
    QTest::addColumn<QString>("thing");

    for (const char *place : {"launcher.lock", "show.request"}) {
        for (const char *thing : {"dangling link", "link to a file", "FIFO"})
            QTest::addRow("%s: %s", thing, place) << place << thing;
    }
}

void TestSingleInstance::oddThingsAtThePlaces()
{
    QFETCH(QString, place);
    QFETCH(QString, thing);

    // What a link points at stays as it was: never written, never made.
    const QString target = m_dir->filePath(QStringLiteral("target"));
    const QString path = m_folder + QLatin1Char('/') + place;
    QVERIFY(QDir().mkpath(m_folder));
    const auto putThing = [&] {
        if (thing == QLatin1String("dangling link")) {
            QVERIFY(makeLink(target, path));
        } else if (thing == QLatin1String("link to a file")) {
            QVERIFY(writeFile(target, "the user's own\n", 0644));
            QVERIFY(makeLink(target, path));
        } else {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }
    };
    const bool atLock = place == QLatin1String("launcher.lock");
    if (atLock)
        putThing();

    SingleInstance first(m_folder);
    QSignalSpy shown(&first, &SingleInstance::showRequested);
    QCOMPARE(role(first.claim()), QStringLiteral("First"));
    SingleInstance second(m_folder);
    QCOMPARE(role(second.claim()), QStringLiteral("Other"));
    // Between the claims and the request: the request's own guard meets it.
    if (!atLock)
        putThing();
    const Lstat targetBefore = lstatOf(target);
    QVERIFY(second.askToShow());
    if (!atLock)
        QCOMPARE(modeOf(second.requestPath()), 0600);
    first.listen();
    QTRY_COMPARE(shown.count(), 1);

    const Lstat after = lstatOf(target);
    QCOMPARE(after.exists, targetBefore.exists);
    if (targetBefore.exists) {
        QCOMPARE(contentOf(target), QByteArray("the user's own\n"));
        QCOMPARE(after.mode, targetBefore.mode);
    }
    QVERIFY(lstatOf(first.lockPath()).isRegular);
    QCOMPARE(modeOf(first.lockPath()), 0600);
    QCOMPARE(modeOf(m_folder), 0700);
}

void TestSingleInstance::noPlaceForTheLock()
{
    // A file where the only folder should be, and no folder at all: the
    // launcher runs on its own, with a warning that says why.
    QVERIFY(writeFile(m_folder, "not a folder\n"));
    for (const QString &folder : {m_folder, QString()}) {
        SingleInstance instance(folder);
        QCOMPARE(role(instance.claim()), QStringLiteral("Alone"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "cannot tell whether it runs already")));
        QVERIFY(instance.handOver(0) == SingleInstance::HandOver::ShowOwn);
    }
    QCOMPARE(contentOf(m_folder), QByteArray("not a folder\n"));
}

void TestSingleInstance::defaultFolders_data()
{
    QTest::addColumn<QString>("runtime"); // what the runtime folder is
    QTest::addColumn<bool>("first");      // whether it comes first in the list

    // Below the runtime folder the private home sets (XDG_RUNTIME_DIR).
    QTest::newRow("the session's runtime folder") << "own" << true;
    // The toolkit refuses it; a folder in the configuration is left.
    QTest::newRow("another account's runtime folder") << "other owner" << false;
}

void TestSingleInstance::defaultFolders()
{
    QFETCH(QString, runtime);
    QFETCH(bool, first);

    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedTemp = qgetenv("TMPDIR");
    const QString squatted = m_dir->filePath(QStringLiteral("squatted"));
    if (runtime == QLatin1String("other owner")) {
        if (::geteuid() != 0)
            QSKIP("only root can give a folder to another account");
        QVERIFY(QDir().mkpath(squatted));
        QVERIFY(chmodPath(squatted, 0700));
        QCOMPARE(::chown(QFile::encodeName(squatted).constData(), kOtherUid, kOtherUid), 0);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(squatted));
        // Nor the toolkit's own fallback in the temporary folder.
        const QString noTemp = m_dir->filePath(QStringLiteral("not-a-folder"));
        QVERIFY(writeFile(noTemp, "x"));
        qputenv("TMPDIR", QFile::encodeName(noTemp));
    }
    const QStringList folders = SingleInstance::defaultFolders();
    qputenv("XDG_RUNTIME_DIR", saved);
    if (savedTemp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTemp);

    QStringList expected;
    if (first)
        expected << qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/VXRTUNE");
    QString host = QSysInfo::machineHostName();
    host.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    expected << qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/VXRTUNE-instance-")
                    + (host.isEmpty() ? QStringLiteral("localhost") : host);
    QCOMPARE(folders, expected);
}

int main(int argc, char *argv[])
{
    if (argc > 1 && (qstrcmp(argv[1], kHoldFlag) == 0 || qstrcmp(argv[1], kHandOverFlag) == 0))
        return runChild(argc, argv);
    return runTestSuite<TestSingleInstance>(argc, argv);
}

#include "tst_singleinstance.moc"
