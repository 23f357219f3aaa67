#include "core/system/foldertrust.h"
#include "core/install/toolinstaller.h"
#include "core/system/heldfile.h"
#include "heldcopy.h"
#include "testenv.h"
#include "testfiles.h"
#include "vxrtune_facts.h"

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

Q_DECLARE_METATYPE(FolderTrust::Verdict)
Q_DECLARE_METATYPE(FolderTrust::Openness)

// Which folders may hold the copy that is started (POSIX: by their owners
// and rights), and the copy held unchanged until its start (Windows).

namespace {

const QString kModel = QStringLiteral(VXRTUNE_MODEL_1);
#ifndef Q_OS_WIN
// An account other than the test's: nobody.
constexpr uid_t kOtherUid = 65534;
constexpr gid_t kOtherGid = 65534;
#endif

} // namespace

class TestFolderTrust : public QObject
{
    Q_OBJECT

public:
    enum class Installed {
        AsSetUp,        // the folder and the file 755, the test's own
        OthersFolder,   // the tools folder another account's
        OthersFile,     // the file another account's
        FileLink,       // a link to an identical file in the file's place
        LinkIntoShared, // the tools folder a link to one in a folder anyone may write
        OwnLinkToOwn,   // the tools folder a link to the user's own folder beside it
        ParentShared,   // the installation's folder anyone may write, not sticky
    };
    Q_ENUM(Installed)
    enum class Setup {
        OwnFolder,
        GroupWritable,
        WorldWritable,
        OtherOwner,
        ParentWorldWritable,
        ParentSticky,
        ParentStickyOthersLink,
        MissingInWorldWritable,
        MissingInOwn,
        LinkIntoShared,
        OwnCopy,
        OthersCopy,
    };
    Q_ENUM(Setup)

private slots:
    void init();
    void cleanup();

    void judge_data();
    void judge();
    void untrustedFolderLeftAlone();
    void narrow_data();
    void narrow();
    void heldCopyCannotBeChanged();
    void judgeInstalled_data();
    void judgeInstalled();

private:
    QString root() const { return QDir::homePath() + QStringLiteral("/trust"); }
    QString parent() const { return root() + QStringLiteral("/parent"); }
    QString folder() const { return parent() + QStringLiteral("/VXR_APP"); }
    QString copy() const { return folder() + QLatin1Char('/') + kModel + QStringLiteral(".exe"); }
};

void TestFolderTrust::init()
{
    QVERIFY(QDir::homePath().startsWith(QDir::tempPath()));
    removeTree(root());
    QVERIFY(QDir().mkpath(parent()));
    QVERIFY(chmodPath(root(), 0755));
    QVERIFY(chmodPath(parent(), 0755));
}

void TestFolderTrust::cleanup()
{
    removeTree(root());
}

void TestFolderTrust::judge_data()
{
    using Verdict = FolderTrust::Verdict;
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<bool>("needsRoot"); // gives a file to another account
    QTest::addColumn<Verdict>("verdict");

    QTest::newRow("own folder 755") << Setup::OwnFolder << false << Verdict::Trusted;
    QTest::newRow("own folder, group may write")
        << Setup::GroupWritable << false << Verdict::SharedFolder;
    QTest::newRow("own folder, anyone may write")
        << Setup::WorldWritable << false << Verdict::SharedFolder;
    QTest::newRow("another account's folder") << Setup::OtherOwner << true << Verdict::SharedFolder;
    // Anyone may rename the folder away and put another in its place.
    QTest::newRow("parent anyone may write")
        << Setup::ParentWorldWritable << false << Verdict::SharedFolder;
    QTest::newRow("parent anyone may write, sticky")
        << Setup::ParentSticky << false << Verdict::Trusted;
    // In a sticky folder the link's owner may still swap the link.
    QTest::newRow("another account's link in a sticky parent")
        << Setup::ParentStickyOthersLink << true << Verdict::SharedFolder;
    // A folder the launcher would create where anyone could swap it.
    QTest::newRow("missing, parent anyone may write")
        << Setup::MissingInWorldWritable << false << Verdict::SharedFolder;
    QTest::newRow("missing, own parent") << Setup::MissingInOwn << false << Verdict::Trusted;
    // The link's own folder is safe; the folder it leads to is not.
    QTest::newRow("link to a folder in a shared one")
        << Setup::LinkIntoShared << false << Verdict::SharedFolder;
    QTest::newRow("own copy") << Setup::OwnCopy << false << Verdict::Trusted;
    QTest::newRow("another account's copy") << Setup::OthersCopy << true << Verdict::ForeignCopy;
}

void TestFolderTrust::judge()
{
#ifdef Q_OS_WIN
    QSKIP("Windows trusts every folder: the held copy stands in for the rights");
#else
    QFETCH(Setup, setup);
    QFETCH(bool, needsRoot);
    QFETCH(FolderTrust::Verdict, verdict);
    if (needsRoot && ::geteuid() != 0)
        QSKIP("only root can give a file to another account");

    const QByteArray folderName = QFile::encodeName(folder());
    const QString real = root() + QStringLiteral("/real");
    switch (setup) {
    case Setup::MissingInOwn: break;
    case Setup::MissingInWorldWritable: QVERIFY(chmodPath(parent(), 0777)); break;
    case Setup::ParentStickyOthersLink:
        QVERIFY(QDir().mkpath(real));
        QVERIFY(chmodPath(real, 0755));
        QVERIFY(chmodPath(parent(), 01777));
        QCOMPARE(::symlink(QFile::encodeName(real).constData(), folderName.constData()), 0);
        QCOMPARE(::lchown(folderName.constData(), kOtherUid, kOtherGid), 0);
        break;
    case Setup::LinkIntoShared:
        QVERIFY(QDir().mkpath(real + QStringLiteral("/tools")));
        QVERIFY(chmodPath(real, 0777));
        QVERIFY(chmodPath(real + QStringLiteral("/tools"), 0755));
        QCOMPARE(::symlink(QFile::encodeName(real + QStringLiteral("/tools")).constData(),
                           folderName.constData()),
                 0);
        break;
    default:
        QVERIFY(QDir().mkpath(folder()));
        QVERIFY(chmodPath(folder(), setup == Setup::GroupWritable   ? 0775
                                    : setup == Setup::WorldWritable ? 0777
                                                                    : 0755));
        if (setup == Setup::OtherOwner)
            QCOMPARE(::chown(folderName.constData(), kOtherUid, kOtherGid), 0);
        if (setup == Setup::ParentWorldWritable)
            QVERIFY(chmodPath(parent(), 0777));
        if (setup == Setup::ParentSticky)
            QVERIFY(chmodPath(parent(), 01777));
        if (setup == Setup::OwnCopy || setup == Setup::OthersCopy)
            QVERIFY(writeFile(copy(), "a tool", 0555));
        if (setup == Setup::OthersCopy)
            QCOMPARE(::chown(QFile::encodeName(copy()).constData(), kOtherUid, kOtherGid), 0);
        break;
    }
    QCOMPARE(FolderTrust::judge(folder(), copy()), verdict);
#endif
}

void TestFolderTrust::untrustedFolderLeftAlone()
{
#ifdef Q_OS_WIN
    QSKIP("Windows trusts every folder: the held copy stands in for the rights");
#else
    // A folder anyone may write, with someone's program under the copy's
    // name: nothing is read, written or removed there.
    QVERIFY(QDir().mkpath(folder()));
    QVERIFY(chmodPath(folder(), 0777));
    QVERIFY(writeFile(copy(), "someone's program", 0755));
    const Lstat before = lstatOf(copy());

    HeldFile held;
    QCOMPARE(ToolInstaller::bringUpToDate(ToolInstaller::bundlePath(kModel), copy(), nullptr,
                                          LauncherLock::kDefaultWaitMs, nullptr, &held),
             ToolInstaller::Outcome::Untrusted);
    QVERIFY(ToolInstaller::failed(ToolInstaller::Outcome::Untrusted));
    QCOMPARE(entriesOf(folder()), QStringList{kModel + QStringLiteral(".exe")});
    QCOMPARE(lstatOf(copy()).inode, before.inode);
    QCOMPARE(lstatOf(copy()).mode, 0755);
    QCOMPARE(contentOf(copy()), QByteArray("someone's program"));
    QCOMPARE(lstatOf(folder()).mode, 0777);
#endif
}

void TestFolderTrust::narrow_data()
{
    QTest::addColumn<FolderTrust::Openness>("openness");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("narrowed");

    QTest::newRow("owner only, group writable") << FolderTrust::Openness::OwnerOnly << 0775 << 0700;
    QTest::newRow("owner only, readable") << FolderTrust::Openness::OwnerOnly << 0755 << 0700;
    QTest::newRow("others read, writable by all") << FolderTrust::Openness::OthersRead << 0777
                                                  << 0755;
    QTest::newRow("others read, already") << FolderTrust::Openness::OthersRead << 0750 << 0750;
}

void TestFolderTrust::narrow()
{
#ifdef Q_OS_WIN
    QSKIP("the user's profile folders are private by their rights");
#else
    QFETCH(FolderTrust::Openness, openness);
    QFETCH(int, mode);
    QFETCH(int, narrowed);
    QVERIFY(QDir().mkpath(folder()));
    QVERIFY(chmodPath(folder(), mode_t(mode)));
    FolderTrust::narrow(folder(), openness);
    QCOMPARE(lstatOf(folder()).mode, narrowed);
    QCOMPARE(FolderTrust::judge(folder()), FolderTrust::Verdict::Trusted);

    // A link in its place is not followed: what it leads to keeps its rights.
    const QString real = root() + QStringLiteral("/real");
    QVERIFY(QDir().mkpath(real));
    QVERIFY(chmodPath(real, 0777));
    removeTree(folder());
    QVERIFY(QFile::link(real, folder()));
    FolderTrust::narrow(folder(), openness);
    QCOMPARE(lstatOf(real).mode, 0777);
#endif
}

void TestFolderTrust::heldCopyCannotBeChanged()
{
#ifdef Q_OS_WIN
    // The copy as the click leaves it: checked, up to date and held. A
    // second handle can neither rename it, nor remove it, nor write to it
    // until it is let go.
    QVERIFY(QDir().mkpath(folder()));
    QCOMPARE(heldCopyBreaches(ToolInstaller::bundlePath(kModel), copy()), QStringList());
#else
    QVERIFY(!HeldFile::kLocks);
    QSKIP("POSIX has no lock that keeps a file in place: the folder's rights do it (judge)");
#endif
}

void TestFolderTrust::judgeInstalled_data()
{
    using Verdict = FolderTrust::Verdict;
    QTest::addColumn<Installed>("setup");
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<bool>("needsRoot"); // gives a file to another account
    QTest::addColumn<Verdict>("verdict");

    QTest::newRow("as set up") << Installed::AsSetUp << 0755 << 0755 << false << Verdict::Trusted;
    QTest::newRow("read-only file")
        << Installed::AsSetUp << 0555 << 0444 << false << Verdict::Trusted;
    QTest::newRow("folder: group may write")
        << Installed::AsSetUp << 0775 << 0755 << false << Verdict::SharedFolder;
    QTest::newRow("folder: anyone may write")
        << Installed::AsSetUp << 0777 << 0755 << false << Verdict::SharedFolder;
    QTest::newRow("folder: sticky, anyone may write")
        << Installed::AsSetUp << 01777 << 0755 << false << Verdict::SharedFolder;
    QTest::newRow("file: group may write")
        << Installed::AsSetUp << 0755 << 0775 << false << Verdict::ForeignCopy;
    QTest::newRow("file: anyone may write")
        << Installed::AsSetUp << 0755 << 0757 << false << Verdict::ForeignCopy;
    QTest::newRow("folder another account's")
        << Installed::OthersFolder << 0755 << 0755 << true << Verdict::SharedFolder;
    QTest::newRow("file another account's")
        << Installed::OthersFile << 0755 << 0555 << true << Verdict::ForeignCopy;
    // The link's target is the tool, but whoever owns the link's target
    // folder could swap it: a link is no installed file.
    QTest::newRow("a link in the file's place")
        << Installed::FileLink << 0755 << 0755 << false << Verdict::ForeignCopy;
    QTest::newRow("the folder a link into a shared folder")
        << Installed::LinkIntoShared << 0755 << 0755 << false << Verdict::SharedFolder;
    QTest::newRow("the folder the user's link to the user's folder")
        << Installed::OwnLinkToOwn << 0755 << 0755 << false << Verdict::Trusted;
    QTest::newRow("installation folder anyone may write")
        << Installed::ParentShared << 0755 << 0755 << false << Verdict::SharedFolder;
}

void TestFolderTrust::judgeInstalled()
{
#ifdef Q_OS_WIN
    QSKIP("the security descriptors' rule is checked under wine, by hand");
#else
    QFETCH(Installed, setup);
    QFETCH(int, folderMode);
    QFETCH(int, fileMode);
    QFETCH(bool, needsRoot);
    QFETCH(FolderTrust::Verdict, verdict);
    if (needsRoot && ::geteuid() != 0)
        QSKIP("only root can give a file to another account");

    // parent() plays the installation's folder, tools/ beside the executable.
    const QString tools = parent() + QStringLiteral("/tools");
    const QString tool = tools + QLatin1Char('/') + kModel + QStringLiteral(".exe");
    const QString real = root() + QStringLiteral("/real");
    const QString made = setup == Installed::LinkIntoShared || setup == Installed::OwnLinkToOwn
                             ? real + QStringLiteral("/tools")
                             : tools;
    QVERIFY(QDir().mkpath(made));
    if (made != tools) {
        QVERIFY(chmodPath(real, setup == Installed::LinkIntoShared ? 0777 : 0755));
        QVERIFY(QFile::link(made, tools));
    }
    const QString file = setup == Installed::FileLink ? made + QStringLiteral("/real.exe") : tool;
    QVERIFY(writeFile(file, bundleContent(kModel), mode_t(fileMode)));
    if (setup == Installed::FileLink)
        QVERIFY(QFile::link(file, tool));
    if (setup == Installed::OthersFile)
        QCOMPARE(::chown(QFile::encodeName(tool).constData(), kOtherUid, kOtherGid), 0);
    if (setup == Installed::OthersFolder)
        QCOMPARE(::chown(QFile::encodeName(made).constData(), kOtherUid, kOtherGid), 0);
    if (setup == Installed::ParentShared)
        QVERIFY(chmodPath(parent(), 0777));
    QVERIFY(chmodPath(made, mode_t(folderMode)));
    const QStringList entries = entriesOf(made);

    QCOMPARE(FolderTrust::judgeInstalled(tools + QLatin1Char('/'), tool), verdict);
    // Judging writes nothing, anywhere.
    QCOMPARE(lstatOf(made).mode, folderMode);
    QCOMPARE(lstatOf(file).mode, fileMode);
    QCOMPARE(entriesOf(made), entries);
#endif
}

VXRTUNE_TEST_MAIN(TestFolderTrust)
#include "tst_foldertrust.moc"
