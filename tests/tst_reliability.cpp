// A whole launcher process against odd states of the disk and of its
// settings record: it must start the tool or show the error box, never
// crash, hang, or change a file that is not its own.

#include "reliability/driver.h"
#include "testenv.h"
#include "core/install/toolinstaller.h"
#include "core/launch/startqueue.h"
#include "vxrtune_facts.h"

#include <QSettings>

#include <dirent.h>
#include <sys/stat.h>

using namespace reliability;

namespace {

const QString kModel = QStringLiteral(VXRTUNE_MODEL_1);
const QByteArray kUsersFile = QByteArrayLiteral("the user's own file, not a tool\n");
constexpr int kBoundMs = 60000;

// Bytes of every kind, the ones the record's parser treats specially
// included, from a fixed seed so that a failure can be repeated.
QByteArray garbage(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = seed;
    for (int i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = char(state >> 24);
    }
    const char special[] = {'\0', '\n', '\r', '=', '[', ']', '@', '"', '\\', ';', '%'};
    for (int i = 0; i < size; i += 7)
        bytes[i] = special[(i / 7) % int(sizeof special)];
    return bytes;
}

} // namespace

class TestReliability : public QObject
{
    Q_OBJECT

public:
    enum class Disk {
        DocumentsWithSpaces,
        DocumentsNonAscii,
        DocumentsMissing,
        DocumentsIsLinkToFolder,
        DocumentsIsDanglingLink,
        DocumentsDirIsFile,
        DocumentsNotWritable,
        DocumentsNotUtf8,
        CopyIsLinkToUsersFile,
        FolderIsLinkToFolder,
        EmptyLockLeft,
    };
    Q_ENUM(Disk)

    enum class Record { Content, ReadOnly, Unreadable, FolderInPlace, ParentIsFile };
    Q_ENUM(Record)

private slots:
    void initTestCase();
    void diskStates_data();
    void diskStates();
    void hostileSettings_data();
    void hostileSettings();
    void heldStart_data();
    void heldStart();
};

void TestReliability::initTestCase()
{
    QVERIFY(QFileInfo(QString::fromUtf8(VXRTUNE_CLICKDRIVER)).isExecutable());
    QVERIFY(!bundleContent(kModel).isEmpty());
}

void TestReliability::diskStates_data()
{
    QTest::addColumn<Disk>("disk");
    QTest::addColumn<QString>("folder");     // extraction folder below the world; empty: none
    QTest::addColumn<QString>("folderLine"); // debug lines: empty, "true", "false" or both in order
    QTest::addColumn<bool>("started");       // otherwise the error box

    QTest::newRow("Documents with spaces")
        << Disk::DocumentsWithSpaces << QStringLiteral("My Documents/VXR_APP")
        << QStringLiteral("true") << true;
    QTest::newRow("Documents with a non-ASCII name")
        << Disk::DocumentsNonAscii << QStringLiteral("文档 中文/VXR_APP") << QStringLiteral("true")
        << true;
    QTest::newRow("Documents does not exist yet")
        << Disk::DocumentsMissing << QStringLiteral("Documents/VXR_APP") << QStringLiteral("true")
        << true;
    QTest::newRow("Documents is a link to a folder")
        << Disk::DocumentsIsLinkToFolder << QStringLiteral("real documents/VXR_APP")
        << QStringLiteral("true") << true;
    // A Documents on a disk that is not there: the copy goes to the local
    // data folder, as for a Documents that refuses it.
    QTest::newRow("Documents is a dangling link: started from the local data folder")
        << Disk::DocumentsIsDanglingLink << QStringLiteral(".local/share/VXR_APP")
        << QStringLiteral("false true") << true;
    QTest::newRow("XDG_DOCUMENTS_DIR names a file: error box")
        << Disk::DocumentsDirIsFile << QString() << QStringLiteral("false") << false;
    // The toolkit reads the name with replacement characters, which name
    // another folder: none is made there, the box names the path instead.
    QTest::newRow("Documents named with bytes that are not UTF-8: error box")
        << Disk::DocumentsNotUtf8 << QString() << QStringLiteral("false") << false;
    // Documents refuses the folder: the copy goes to the local data folder.
    QTest::newRow("Documents not writable: started from the local data folder")
        << Disk::DocumentsNotWritable << QStringLiteral(".local/share/VXR_APP")
        << QStringLiteral("false true") << true;
    QTest::newRow("copy is a link to the user's file: replaced, file untouched")
        << Disk::CopyIsLinkToUsersFile << QStringLiteral("Documents/VXR_APP") << QString() << true;
    QTest::newRow("VXR_APP is a link to a folder: used as the folder")
        << Disk::FolderIsLinkToFolder << QStringLiteral("elsewhere/tools") << QString() << true;
    // A launcher killed between creating its lock file and writing its
    // process id into it: the lock counts as abandoned, so the next click
    // takes it and cleans up instead of giving up on it.
    QTest::newRow("empty lock file and a temporary file left by a killed launcher")
        << Disk::EmptyLockLeft << QStringLiteral("Documents/VXR_APP") << QString() << true;
}

void TestReliability::diskStates()
{
    QFETCH(Disk, disk);
    QFETCH(QString, folder);
    QFETCH(QString, folderLine);
    QFETCH(bool, started);

    World world;
    QVERIFY(world.isValid());
    if (disk == Disk::DocumentsNotWritable && !world.unprivileged())
        QSKIP("root ignores permission bits, and nobody cannot run the launcher here");
    // Chinese, so that the box's texts are the source texts.
    QVERIFY(QDir().mkpath(world.configFolder()));
    QVERIFY(writeFile(world.settingsFile(), "[General]\nLang=2\n"));

    const QString home = world.path();
    const QString usersFile = home + QStringLiteral("/elsewhere/mine.exe");
    QVERIFY(QDir().mkpath(home + QStringLiteral("/elsewhere")));
    QVERIFY(writeFile(usersFile, kUsersFile));
    QVERIFY(chmodPath(usersFile, 0644));
    QString squatter; // a file that must stay as it was

    switch (disk) {
    case Disk::DocumentsWithSpaces:
        world.setDocumentsDir("$HOME/My Documents");
        QVERIFY(QDir().mkpath(home + QStringLiteral("/My Documents")));
        break;
    case Disk::DocumentsNonAscii: world.setDocumentsDir("$HOME/文档 中文"); break;
    case Disk::DocumentsMissing: break;
    case Disk::DocumentsIsLinkToFolder:
        QVERIFY(QDir().mkpath(home + QStringLiteral("/real documents")));
        QVERIFY(QFile::link(QStringLiteral("real documents"), world.documents()));
        break;
    case Disk::DocumentsIsDanglingLink:
        QVERIFY(QFile::link(QStringLiteral("nowhere"), world.documents()));
        break;
    case Disk::DocumentsDirIsFile:
        squatter = home + QStringLiteral("/docs.txt");
        QVERIFY(writeFile(squatter, kUsersFile));
        world.setDocumentsDir("$HOME/docs.txt");
        break;
    case Disk::DocumentsNotWritable: QVERIFY(QDir().mkpath(world.documents())); break;
    case Disk::DocumentsNotUtf8:
        QVERIFY(::mkdir(QByteArray(QFile::encodeName(home) + "/Dok\xff\xfemente").constData(), 0755)
                == 0);
        world.setDocumentsDir("$HOME/Dok\xff\xfemente");
        break;
    case Disk::CopyIsLinkToUsersFile:
        QVERIFY(QDir().mkpath(world.documents() + QStringLiteral("/VXR_APP")));
        QVERIFY(QFile::link(usersFile, world.documents()
                                           + QStringLiteral("/VXR_APP/" VXRTUNE_MODEL_1 ".exe")));
        break;
    case Disk::EmptyLockLeft:
        QVERIFY(QDir().mkpath(world.documents() + QStringLiteral("/VXR_APP")));
        QVERIFY(
            writeFile(world.documents() + QStringLiteral("/VXR_APP/.vxrtune.lock"), QByteArray()));
        QVERIFY(
            writeFile(world.documents()
                          + QStringLiteral("/VXR_APP/." VXRTUNE_MODEL_1 ".exe.vxrtune-dead01.part"),
                      "half a tool"));
        break;
    case Disk::FolderIsLinkToFolder:
        QVERIFY(QDir().mkpath(home + QStringLiteral("/elsewhere/tools")));
        QVERIFY(QDir().mkpath(world.documents()));
        QVERIFY(QFile::link(home + QStringLiteral("/elsewhere/tools"),
                            world.documents() + QStringLiteral("/VXR_APP")));
        break;
    }
    world.handOver();
    if (disk == Disk::DocumentsNotWritable)
        QVERIFY(chmodPath(world.documents(), 0555));
    const Lstat usersBefore = lstatOf(usersFile);

    // The linger gives a wrong second start, or a late box, time to show.
    const Run run = world.run(
        {QStringLiteral("--click"), kModel, QStringLiteral("--linger-ms"), QStringLiteral("300")},
        "C.UTF-8", kBoundMs);
    const QList<Report> reports = world.waitForReports(started ? 1 : 0);
    endTools(reports);
    QVERIFY2(run.cleanExit(), qPrintable(run.describe()));
    QCOMPARE(run.first(QStringLiteral("ready")).value(1), QStringLiteral("2"));
    QVERIFY2(!run.first(QStringLiteral("attempted")).isEmpty(), qPrintable(run.describe()));

    QStringList folderLines;
    for (const QString &result : folderLine.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        folderLines << QStringLiteral("新建目录是否成功 ") + result;
    QStringList written;
    for (const QString &line : run.errors.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("新建目录是否成功")))
            written << line;
    }
    QCOMPARE(written, folderLines);

    if (started) {
        QCOMPARE(run.eventsNamed(QStringLiteral("box")).size(), 0);
        const QString copy = QDir::cleanPath(home + QLatin1Char('/') + folder)
                             + QStringLiteral("/" VXRTUNE_MODEL_1 ".exe");
        const Lstat st = lstatOf(copy);
        QVERIFY(st.isRegular);
        QCOMPARE(st.mode, 0555);
        QCOMPARE(contentOf(copy), bundleContent(kModel));
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports.first().model, kModel);
        QCOMPARE(reports.first().args.size(), 1);
        QCOMPARE(QFileInfo(reports.first().args.first()).canonicalFilePath(),
                 QFileInfo(copy).canonicalFilePath());
        // No temporary file or lock stays next to the copy.
        QCOMPARE(
            QDir(QFileInfo(copy).path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral(VXRTUNE_MODEL_1 ".exe")});
    } else {
        const QList<QStringList> boxes = run.eventsNamed(QStringLiteral("box"));
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().value(1), QStringLiteral("错误"));
        QCOMPARE(boxes.first().value(2), QStringLiteral(VXRTUNE_MODEL_1 " 运行失败"));
        QCOMPARE(reports.size(), 0);
    }

    // Links stay links; the user's files stay exactly as they were.
    const Lstat usersAfter = lstatOf(usersFile);
    QCOMPARE(usersAfter.inode, usersBefore.inode);
    QCOMPARE(usersAfter.mode, 0644);
    QCOMPARE(usersAfter.mtimeNs, usersBefore.mtimeNs);
    QCOMPARE(contentOf(usersFile), kUsersFile);
    if (!squatter.isEmpty())
        QCOMPARE(contentOf(squatter), kUsersFile);
    if (disk == Disk::DocumentsIsLinkToFolder || disk == Disk::DocumentsIsDanglingLink)
        QVERIFY(lstatOf(world.documents()).isLink);
    if (disk == Disk::FolderIsLinkToFolder)
        QVERIFY(lstatOf(world.documents() + QStringLiteral("/VXR_APP")).isLink);
    if (disk == Disk::DocumentsIsDanglingLink)
        QVERIFY(!QFileInfo::exists(home + QStringLiteral("/nowhere")));
    if (disk == Disk::DocumentsNotUtf8) {
        // No folder named with the replacement characters.
        DIR *dir = ::opendir(QFile::encodeName(home).constData());
        QVERIFY(dir);
        QByteArrayList names;
        while (const dirent *entry = ::readdir(dir))
            names.append(QByteArray(entry->d_name));
        ::closedir(dir);
        for (const QByteArray &name : qAsConst(names))
            QVERIFY2(!name.contains("\xef\xbf\xbd"), name.constData());
    }
    if (disk == Disk::DocumentsNotWritable)
        QCOMPARE(QDir(world.documents())
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
}

void TestReliability::hostileSettings_data()
{
    QTest::addColumn<Record>("record");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<int>("lang");    // g_Lang after start-up
    QTest::addColumn<int>("applied"); // the singleton's language after start-up
    QTest::addColumn<bool>("stored"); // the toggles' choice reaches the record

    const QByteArray en = "C.UTF-8";
    const QByteArray zh = "zh_CN.UTF-8";
    QTest::newRow("binary garbage, English locale")
        << Record::Content << garbage(4096, 1) << en << 1 << 1 << true;
    QTest::newRow("binary garbage, Chinese locale")
        << Record::Content << garbage(4096, 2) << zh << 2 << 0 << true;
    QTest::newRow("a valid key, then binary garbage")
        << Record::Content << "[General]\nLang=2\n" + garbage(512, 4) << en << 2 << 0 << true;
    QTest::newRow("huge number") << Record::Content
                                 << QByteArray("[General]\nLang=99999999999999999999999999\n") << en
                                 << 1 << 1 << true;
    QTest::newRow("just past 32 bits")
        << Record::Content << QByteArray("[General]\nLang=4294967298\n") << zh << 2 << 0 << true;
    QTest::newRow("negative number: source texts")
        << Record::Content << QByteArray("[General]\nLang=-1\n") << en << -1 << 0 << true;
    QTest::newRow("empty file") << Record::Content << QByteArray() << en << 1 << 1 << true;
    // Values stored as serialised toolkit types are decoded from binary; a
    // list claiming two thousand million entries cannot be allocated. The
    // toggle writes such a record anew, without the damaged value.
    QTest::newRow("serialised list claiming 2^31 entries")
        << Record::Content
        << QByteArray("[General]\nLang=@Variant(\\0\\0\\0\\v\\x7f\\xff\\xff\\xff)\n") << en << 1
        << 1 << true;
    QTest::newRow("such a list under another key")
        << Record::Content
        << QByteArray("[General]\nLang=2\n[Other]\nx=@Variant(\\0\\0\\0\\t\\x10\\0\\0\\0)\n") << en
        << 2 << 0 << true;
    QTest::newRow("variant cut short")
        << Record::Content << QByteArray("[General]\nLang=@Variant(\\0\\0\\0\\x2\\0)\n") << en << 1
        << 1 << true;
    QTest::newRow("one very long line")
        << Record::Content << QByteArray("[General]\nLang=") + QByteArray(8 << 20, '7') + "\n"
        << en << 1 << 1 << true;
    QTest::newRow("read-only file")
        << Record::ReadOnly << QByteArray("[General]\nLang=1\n") << zh << 1 << 1 << false;
    QTest::newRow("unreadable file")
        << Record::Unreadable << QByteArray("[General]\nLang=2\n") << en << 1 << 1 << false;
    QTest::newRow("a folder in place of the file")
        << Record::FolderInPlace << QByteArray() << zh << 2 << 0 << false;
    QTest::newRow("a file in place of its folder")
        << Record::ParentIsFile << QByteArray() << en << 1 << 1 << false;
}

void TestReliability::hostileSettings()
{
    QFETCH(Record, record);
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, locale);
    QFETCH(int, lang);
    QFETCH(int, applied);
    QFETCH(bool, stored);

    World world;
    QVERIFY(world.isValid());
    if ((record == Record::ReadOnly || record == Record::Unreadable) && !world.unprivileged())
        QSKIP("root ignores permission bits, and nobody cannot run the launcher here");

    QString guarded = world.settingsFile(); // what stays as it was when nothing is stored
    switch (record) {
    case Record::Content:
    case Record::ReadOnly:
    case Record::Unreadable:
        QVERIFY(QDir().mkpath(world.configFolder()));
        QVERIFY(writeFile(world.settingsFile(), content));
        break;
    case Record::FolderInPlace: QVERIFY(QDir().mkpath(world.settingsFile())); break;
    case Record::ParentIsFile:
        QVERIFY(writeFile(world.configFolder(), "not a folder\n"));
        guarded = world.configFolder();
        break;
    }
    world.handOver();
    if (record == Record::ReadOnly)
        QVERIFY(chmodPath(world.settingsFile(), 0444));
    if (record == Record::Unreadable)
        QVERIFY(chmodPath(world.settingsFile(), 0000));
    const QByteArray before = contentOf(guarded);
    const Lstat statBefore = lstatOf(guarded);

    // Start-up, two toggles (the second one meets whatever the first left
    // behind), then a click: the window must still work.
    const Run run = world.run(
        {QStringLiteral("--toggle"), QStringLiteral("--toggle"), QStringLiteral("--click"), kModel},
        locale, kBoundMs);
    const QList<Report> reports = world.waitForReports(1);
    endTools(reports);
    QVERIFY2(run.cleanExit(), qPrintable(run.describe()));

    const QStringList ready = run.first(QStringLiteral("ready"));
    QCOMPARE(ready.value(1).toInt(), lang);
    QCOMPARE(ready.value(2).toInt(), applied);
    QCOMPARE(ready.value(3),
             applied == 1 ? QStringLiteral("Please wait...") : QStringLiteral("请稍后..."));

    const QList<QStringList> toggled = run.eventsNamed(QStringLiteral("toggled"));
    QCOMPARE(toggled.size(), 2);
    int toggledTo = lang;
    for (const QStringList &event : toggled) {
        // Any code but English shows the source texts: the toggle leads to English.
        toggledTo = toggledTo == 1 ? 2 : 1;
        QCOMPARE(event.value(1).toInt(), toggledTo);
        QCOMPARE(event.value(2).toInt(), toggledTo);
        QCOMPARE(event.value(3),
                 toggledTo == 1 ? QStringLiteral("Please wait...") : QStringLiteral("请稍后..."));
    }

    // A choice that cannot be stored is told of once, at the first toggle,
    // in the language it switched to; nothing else shows a box.
    const QList<QStringList> boxes = run.eventsNamed(QStringLiteral("box"));
    QCOMPARE(boxes.size(), stored ? 0 : 1);
    if (!stored) {
        const bool english = lang != 1;
        QVERIFY2(boxes.first().value(2).startsWith(
                     english ? QStringLiteral("The language choice could not be saved")
                             : QStringLiteral("无法保存语言选择")),
                 qPrintable(boxes.first().join(QLatin1Char('|'))));
    }
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports.first().model, kModel);

    if (stored) {
        QSettings stored(world.settingsFile(), QSettings::IniFormat);
        QCOMPARE(stored.value(QStringLiteral("Lang")).toInt(), toggledTo);
    } else {
        chmodPath(guarded, 0644);
        const Lstat statAfter = lstatOf(guarded);
        QCOMPARE(statAfter.isDir, statBefore.isDir);
        QCOMPARE(statAfter.inode, statBefore.inode);
        if (!statAfter.isDir)
            QCOMPARE(contentOf(guarded), before);
        else
            QCOMPARE(
                QDir(guarded).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                QStringList());
    }
}

void TestReliability::heldStart_data()
{
    QTest::addColumn<QStringList>("close");
    QTest::addColumn<bool>("box"); // the box of a start not answered in time came first

    QTest::newRow("closed while the start is held")
        << QStringList{QStringLiteral("--close-after-ms"), QStringLiteral("1000")} << false;
    QTest::newRow("closed after the box of the start not answered")
        << QStringList{QStringLiteral("--close-on-box")} << true;
}

// A system that never answers the creation of the tool's process (an
// antivirus holding it, a machine under load): the user is told after
// StartQueue::kOverdueMs, and the close button still ends the launcher at
// once, although the start thread never comes back.
void TestReliability::heldStart()
{
    QFETCH(QStringList, close);
    QFETCH(bool, box);
    World world;
    QVERIFY(world.isValid());
    const Run run = world.run(
        QStringList{QStringLiteral("--click"), kModel, QStringLiteral("--hold-start")} + close,
        "zh_CN.UTF-8", kBoundMs);
    QVERIFY2(run.finished && !run.crashed, qPrintable(run.describe()));
    const QStringList closed = run.first(QStringLiteral("close"));
    QVERIFY2(!closed.isEmpty(), qPrintable(run.describe()));
    // The driver's own end (its "exit" line) never comes: the way out does
    // not wait for the held start.
    QVERIFY(run.first(QStringLiteral("exit")).isEmpty());
    const qint64 closingMs = run.endedAtMs - closed.value(1).toLongLong();
    QVERIFY2(closingMs < 1000,
             qPrintable(QStringLiteral("ended %1 ms after the close").arg(closingMs)));

    const QList<QStringList> boxes = run.eventsNamed(QStringLiteral("box"));
    QCOMPARE(boxes.size(), box ? 1 : 0);
    if (box) {
        QCOMPARE(boxes.first().value(1), QStringLiteral("错误"));
        QCOMPARE(boxes.first().value(2), QStringLiteral(VXRTUNE_MODEL_1 " 运行失败"));
        const qint64 boxAfterMs = closed.value(1).toLongLong()
                                  - run.first(QStringLiteral("click-begin")).value(1).toLongLong();
        QVERIFY2(boxAfterMs >= StartQueue::kOverdueMs, qPrintable(QString::number(boxAfterMs)));
    }
    QCOMPARE(world.waitForReports(0).size(), 0);
}

VXRTUNE_TEST_MAIN(TestReliability)
#include "tst_reliability.moc"
