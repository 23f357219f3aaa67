#include "core/install/toolinstaller.h"

#include "core/install/bundledigests.h"
#include "core/app/constants.h"
#include "messagecapture.h"
#include "testenv.h"
#include "testfiles.h"
#include "vxrtune_facts.h"

#include <QLockFile>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utime.h>

// The six tools the bundle was built from ("|"-separated), to compare the
// bundle entries with.
#ifndef VXRTUNE_TOOL_FILES
#error "VXRTUNE_TOOL_FILES must name the six tools the bundle was built from"
#endif

using Outcome = ToolInstaller::Outcome;
char *toString(ToolInstaller::Outcome outcome)
{
    switch (outcome) {
    case Outcome::Copied: return qstrdup("Copied");
    case Outcome::CopyFailed: return qstrdup("CopyFailed");
    case Outcome::UpToDate: return qstrdup("UpToDate");
    case Outcome::Replaced: return qstrdup("Replaced");
    case Outcome::ReplaceFailed: return qstrdup("ReplaceFailed");
    case Outcome::RewriteFailed: return qstrdup("RewriteFailed");
    case Outcome::Untrusted: return qstrdup("Untrusted");
    case Outcome::Cancelled: return qstrdup("Cancelled");
    }
    return qstrdup("?");
}

namespace {

const QString kModel = QStringLiteral(VXRTUNE_MODEL_1);
const QString kEmptyMd5 = QStringLiteral("d41d8cd98f00b204e9800998ecf8427e");
const QByteArray kOutdated = QByteArrayLiteral("an older build of the tool\n");
// The wait for another launcher's lock where a test lets it run out.
constexpr int kShortLockWaitMs = 500;

QString toolFile(const QString &model)
{
    const QStringList files = QString::fromUtf8(VXRTUNE_TOOL_FILES).split(QLatin1Char('|'));
    for (const QString &file : files) {
        if (QFileInfo(file).fileName() == model + QStringLiteral(".exe"))
            return file;
    }
    return QString();
}

// A modification time well in the past, so that any rewrite shows.
bool ageFile(const QString &path)
{
    struct utimbuf times;
    times.actime = 1500000000;
    times.modtime = 1500000000;
    return ::utime(QFile::encodeName(path).constData(), &times) == 0;
}

// Something other than a regular file at a path where the launcher expects
// its copy or its lock file.
enum class Special { Fifo, Socket, Folder };

bool makeSpecial(const QString &path, Special kind)
{
    const QByteArray name = QFile::encodeName(path);
    switch (kind) {
    case Special::Fifo: return ::mkfifo(name.constData(), 0644) == 0;
    case Special::Socket: {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (size_t(name.size()) >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const bool bound =
            fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        if (fd >= 0)
            ::close(fd);
        return bound;
    }
    case Special::Folder: return QDir().mkpath(path);
    }
    return false;
}

// Runs bringUpToDate on a thread of its own. A call that blocks (opening a
// FIFO waits for a writer) is released by opening the FIFO for writing, so
// that the test fails instead of hanging; *blocked tells.
Outcome bringUpToDateGuarded(const QString &fifo, bool *blocked)
{
    auto call = std::async(std::launch::async, [] {
        return ToolInstaller::bringUpToDate(
            ToolInstaller::bundlePath(kModel),
            ToolInstaller::targetPath(ToolInstaller::extractionFolder(), kModel));
    });
    *blocked = call.wait_for(std::chrono::seconds(30)) != std::future_status::ready;
    while (call.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }
    return call.get();
}

} // namespace

Q_DECLARE_METATYPE(BundleDigests::Match)

class TestToolInstaller : public QObject
{
    Q_OBJECT

public:
    enum class Before {
        Absent,
        Equal,
        EqualNotStartable,
        EqualOtherRights,
        EqualLinked,
        Different,
        UnreadableEqual,
        DifferentNotRemovable
    };
    Q_ENUM(Before)

    enum class Place { Missing, Existing, FileInPlace, ParentIsFile };
    Q_ENUM(Place)

    enum class Kind { Fifo, Socket, Folder };
    Q_ENUM(Kind)

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void paths_data();
    void paths();
    void decisionTable_data();
    void decisionTable();
    void folder_data();
    void folder();
    void md5Hex_data();
    void md5Hex();
    void bundleDigestIsRemembered();
    void leftovers_data();
    void leftovers();
    void symlinkAtCopy_data();
    void symlinkAtCopy();
    void folderIsSymlinkToFolder();
    void notRegularAtCopy_data();
    void notRegularAtCopy();
    void notRegularAtLock_data();
    void notRegularAtLock();
    void waitsForLockHeldElsewhere();
    void leftoversKeptWithoutLock();
    void stopRequest_data();
    void stopRequest();
    void deadLockFile_data();
    void deadLockFile();
    void sizeDiffersUnread();
    void compareEndsAtFirstDifference_data();
    void compareEndsAtFirstDifference();
    void copySwappedDuringCheck();

private:
    QString home() const { return QDir::homePath(); }
    QString documents() const { return home() + QStringLiteral("/Documents"); }
    QString elsewhere() const { return home() + QStringLiteral("/elsewhere"); }
    QString folderPath() const { return ToolInstaller::extractionFolder(); }
    QString copyPath() const { return ToolInstaller::targetPath(folderPath(), kModel); }
    QString lockPath() const { return folderPath() + QStringLiteral(".vxrtune.lock"); }
    void clearHome();
};

void TestToolInstaller::initTestCase()
{
    // Never the real user's files.
    QVERIFY(home().startsWith(QDir::tempPath()));
    for (const QString &model : g_ModelList)
        QVERIFY2(QFileInfo(toolFile(model)).isFile(), qPrintable(model));
    QVERIFY(!bundleContent(kModel).isEmpty());
}

void TestToolInstaller::clearHome()
{
    removeTree(documents());
    removeTree(elsewhere());
}

void TestToolInstaller::init()
{
    clearHome();
    QVERIFY(!QFileInfo::exists(documents()));
}

void TestToolInstaller::cleanup()
{
    clearHome();
}

void TestToolInstaller::paths_data()
{
    QTest::addColumn<QByteArray>("userDirs"); // the user-dirs file's Documents line; none: no file
    QTest::addColumn<QString>("documents");   // under home

    QTest::newRow("no user-dirs file") << QByteArray() << QStringLiteral("/Documents");
    QTest::newRow("under home") << QByteArrayLiteral("XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n")
                                << QStringLiteral("/Docs");
    // Not under the folder the launcher was started from: as if unset.
    QTest::newRow("relative") << QByteArrayLiteral("XDG_DOCUMENTS_DIR=\"Docs\"\n")
                              << QStringLiteral("/Documents");
}

void TestToolInstaller::paths()
{
#ifdef Q_OS_WIN
    QSKIP("the user-dirs file is the freedesktop.org systems'");
#else
    QFETCH(QByteArray, userDirs);
    QFETCH(QString, documents);
    const QString userDirsFile = home() + QStringLiteral("/.config/user-dirs.dirs");
    QVERIFY(QDir().mkpath(home() + QStringLiteral("/.config")));
    if (!userDirs.isEmpty())
        QVERIFY(writeFile(userDirsFile, userDirs));
    const QString folder = ToolInstaller::extractionFolder();
    QFile::remove(userDirsFile);
    QCOMPARE(folder, home() + documents + QStringLiteral("/VXR_APP/"));
#endif
    QCOMPARE(folderPath(), home() + QStringLiteral("/Documents/VXR_APP/"));
    QCOMPARE(ToolInstaller::targetPath(folderPath(), QStringLiteral(VXRTUNE_MODEL_4)),
             home() + QStringLiteral("/Documents/VXR_APP/" VXRTUNE_MODEL_4 ".exe"));
    QCOMPARE(ToolInstaller::bundlePath(QStringLiteral(VXRTUNE_MODEL_6)),
             QStringLiteral(":/exe/" VXRTUNE_MODEL_6 ".exe"));
}

void TestToolInstaller::decisionTable_data()
{
    QTest::addColumn<Before>("before");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<bool>("fresh");
    QTest::addColumn<int>("modeAfter");

    QTest::newRow("absent: copied") << Before::Absent << Outcome::Copied << true << 0555;
    QTest::newRow("equal: nothing written") << Before::Equal << Outcome::UpToDate << false << 0555;
    // An earlier launcher wrote read-only copies without execute bits, which
    // then failed to start at every click. The launcher never changes a
    // file's rights (they belong to every name of the file): a fresh copy
    // takes its place, and the old file keeps its rights.
    QTest::newRow("equal without execute bits: replaced, old file's rights kept")
        << Before::EqualNotStartable << Outcome::Replaced << true << 0555;
    QTest::newRow("equal, writable by the user: replaced, old file's rights kept")
        << Before::EqualOtherRights << Outcome::Replaced << true << 0555;
    // A second name: the copy might be a private file of the user's.
    QTest::newRow("equal with a second name: replaced, the other name untouched")
        << Before::EqualLinked << Outcome::Replaced << true << 0555;
    QTest::newRow("different: replaced") << Before::Different << Outcome::Replaced << true << 0555;
    QTest::newRow("unreadable: hashes as empty, replaced")
        << Before::UnreadableEqual << Outcome::Replaced << true << 0555;
    // No new copy can be written: the old one stays under its name, mode
    // and all, rather than being removed first.
    QTest::newRow("different, folder takes no new file: kept as it was")
        << Before::DifferentNotRemovable << Outcome::RewriteFailed << false << 0555;
}

void TestToolInstaller::decisionTable()
{
    QFETCH(Before, before);
    QFETCH(Outcome, outcome);
    QFETCH(bool, fresh);
    QFETCH(int, modeAfter);

    if (before == Before::UnreadableEqual || before == Before::DifferentNotRemovable)
        REQUIRE_UNPRIVILEGED();

    const QByteArray bundle = bundleContent(kModel);
    QCOMPARE(bundle, contentOf(toolFile(kModel)));
    QVERIFY(QDir().mkpath(folderPath()));

    // A second name for the old file keeps its inode alive, so a new file can
    // never be handed the same number, and shows whether it was written to.
    const QString keep = elsewhere() + QStringLiteral("/old copy");
    QByteArray oldContent;
    int oldMode = 0;
    if (before != Before::Absent) {
        const bool equal = before != Before::Different && before != Before::DifferentNotRemovable;
        oldContent = equal ? bundle : kOutdated;
        oldMode = before == Before::EqualNotStartable  ? 0444
                  : before == Before::EqualOtherRights ? 0755
                  : before == Before::UnreadableEqual  ? 0000
                                                       : 0555;
        QVERIFY(writeFile(copyPath(), oldContent, oldMode));
        QVERIFY(ageFile(copyPath()));
        // Only where a fresh copy is expected: a second name is itself a
        // reason to write one.
        if (fresh || before == Before::EqualLinked) {
            QVERIFY(QDir().mkpath(elsewhere()));
            QVERIFY(::link(QFile::encodeName(copyPath()).constData(),
                           QFile::encodeName(keep).constData())
                    == 0);
        }
    }
    if (before == Before::DifferentNotRemovable)
        QVERIFY(QFile::setPermissions(folderPath(),
                                      QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                          | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                          | QFileDevice::ReadOther | QFileDevice::ExeOther));
    const Lstat old = lstatOf(copyPath());
    const QDateTime oldModified = QFileInfo(copyPath()).lastModified();

    QCOMPARE(ToolInstaller::bringUpToDate(ToolInstaller::bundlePath(kModel), copyPath()), outcome);

    const Lstat now = lstatOf(copyPath());
    QVERIFY(now.exists);
    QVERIFY(now.isRegular);
    QCOMPARE(now.mode, modeAfter);
    // No temporary file and no lock file stay behind.
    QCOMPARE(entriesOf(folderPath()), QStringList{kModel + QStringLiteral(".exe")});

    if (fresh) {
        QCOMPARE(contentOf(copyPath()), bundle);
        if (old.exists) {
            QVERIFY(now.inode != old.inode);
            QCOMPARE(QFileInfo(keep).lastModified(), oldModified);
            QCOMPARE(lstatOf(keep).inode, old.inode);
            QCOMPARE(lstatOf(keep).mode, oldMode);
            chmodPath(keep, 0644);
            QCOMPARE(contentOf(keep), oldContent);
        }
    } else {
        QCOMPARE(now.inode, old.inode);
        QCOMPARE(now.mtimeNs, old.mtimeNs);
        QCOMPARE(QFileInfo(copyPath()).lastModified(), oldModified);
        QCOMPARE(contentOf(copyPath()), oldContent);
    }
}

void TestToolInstaller::folder_data()
{
    QTest::addColumn<Place>("place");
    QTest::addColumn<bool>("created");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<Outcome>("outcome");

    QTest::newRow("missing with its parent: created, one line")
        << Place::Missing << true << QStringList{MessageCapture::folderCreatedLine(true)}
        << Outcome::Copied;
    QTest::newRow("existing: no line")
        << Place::Existing << false << QStringList() << Outcome::Copied;
    QTest::newRow("a file in its place: no line, copy fails")
        << Place::FileInPlace << false << QStringList() << Outcome::CopyFailed;
    QTest::newRow("parent is a file: line ends in false")
        << Place::ParentIsFile << true << QStringList{MessageCapture::folderCreatedLine(false)}
        << Outcome::CopyFailed;
}

void TestToolInstaller::folder()
{
    QFETCH(Place, place);
    QFETCH(bool, created);
    QFETCH(QStringList, messages);
    QFETCH(Outcome, outcome);

    const QByteArray squatter = QByteArrayLiteral("not a folder\n");
    switch (place) {
    case Place::Missing: break;
    case Place::Existing: QVERIFY(QDir().mkpath(folderPath())); break;
    case Place::FileInPlace:
        QVERIFY(QDir().mkpath(documents()));
        QVERIFY(writeFile(documents() + QStringLiteral("/VXR_APP"), squatter, 0644));
        break;
    case Place::ParentIsFile: QVERIFY(writeFile(documents(), squatter, 0644)); break;
    }

    Outcome result;
    QStringList written;
    {
        MessageCapture capture;
        QCOMPARE(ToolInstaller::ensureFolder(folderPath()), created);
        result = ToolInstaller::bringUpToDate(ToolInstaller::bundlePath(kModel), copyPath());
        written = capture.messages();
    }
    QCOMPARE(written, messages);
    QCOMPARE(result, outcome);

    switch (place) {
    case Place::Missing:
    case Place::Existing:
        QVERIFY(QFileInfo(folderPath()).isDir());
        QCOMPARE(contentOf(copyPath()), bundleContent(kModel));
        break;
    case Place::FileInPlace:
        QCOMPARE(contentOf(documents() + QStringLiteral("/VXR_APP")), squatter);
        QVERIFY(!lstatOf(copyPath()).exists);
        QCOMPARE(entriesOf(documents()), QStringList{QStringLiteral("VXR_APP")});
        break;
    case Place::ParentIsFile:
        QCOMPARE(contentOf(documents()), squatter);
        QVERIFY(!lstatOf(copyPath()).exists);
        break;
    }
}

void TestToolInstaller::md5Hex_data()
{
    QTest::addColumn<QString>("bundleEntry"); // empty: a file written by the test
    QTest::addColumn<bool>("create");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty file") << QString() << true << QByteArray() << 0644 << kEmptyMd5;
    QTest::newRow("abc") << QString() << true << QByteArrayLiteral("abc") << 0644
                         << QStringLiteral("900150983cd24fb0d6963f7d28e17f72");
    QByteArray large(3 * 1024 * 1024 + 5, Qt::Uninitialized);
    for (int i = 0; i < large.size(); ++i)
        large[i] = char((i * 7 + i / 4099) & 0xff);
    QTest::newRow("larger than one read") << QString() << true << large << 0644 << md5Of(large);
    QTest::newRow("missing file: digest of empty input")
        << QString() << false << QByteArray() << 0 << kEmptyMd5;
    QTest::newRow("unreadable file: digest of empty input")
        << QString() << true << QByteArrayLiteral("abc") << 0000 << kEmptyMd5;
    for (const QString &model : g_ModelList) {
        QTest::newRow(qPrintable(QStringLiteral("bundle entry ") + model))
            << ToolInstaller::bundlePath(model) << false << QByteArray() << 0
            << md5Of(contentOf(toolFile(model)));
    }
}

void TestToolInstaller::md5Hex()
{
    QFETCH(QString, bundleEntry);
    QFETCH(bool, create);
    QFETCH(QByteArray, content);
    QFETCH(int, mode);
    QFETCH(QString, expected);

    if (create && mode == 0)
        REQUIRE_UNPRIVILEGED();

    QString path = bundleEntry;
    if (path.isEmpty()) {
        QVERIFY(QDir().mkpath(elsewhere()));
        path = elsewhere() + QStringLiteral("/data");
        if (create)
            QVERIFY(writeFile(path, content, mode_t(mode)));
    }

    QCOMPARE(BundleDigests::md5Hex(path), expected);
    QCOMPARE(expected.size(), 32);
    if (!bundleEntry.isEmpty())
        QCOMPARE(BundleDigests::digestOf(bundleEntry), expected);
}

void TestToolInstaller::bundleDigestIsRemembered()
{
    QVERIFY(QDir().mkpath(elsewhere()));
    const QString path = elsewhere() + QStringLiteral("/entry");
    QVERIFY(writeFile(path, QByteArrayLiteral("abc"), 0644));
    const QString first = BundleDigests::digestOf(path);
    QCOMPARE(first, QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));

    // The remembered digest stands even though the file now says otherwise.
    QVERIFY(writeFile(path, QByteArrayLiteral("abcd"), 0644));
    QCOMPARE(BundleDigests::md5Hex(path), md5Of(QByteArrayLiteral("abcd")));
    QCOMPARE(BundleDigests::digestOf(path), first);
    QVERIFY(QFile::remove(path));
    QCOMPARE(BundleDigests::digestOf(path), first);
}

void TestToolInstaller::leftovers_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("asLink"); // a symbolic link to a read-only file elsewhere
    QTest::addColumn<bool>("copyPresent");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<QByteArray>("content");

    const QByteArray half = QByteArrayLiteral("half a tool");
    const QString own = QStringLiteral("." VXRTUNE_MODEL_1 ".exe.vxrtune-abc123.part");
    QTest::newRow("own part file, copy up to date: removed")
        << own << false << true << true << half;
    QTest::newRow("own part file, no copy yet: removed") << own << false << false << true << half;
    QTest::newRow("own part file as a link: link removed, target untouched")
        << own << true << true << true << half;
    QTest::newRow("another model's part file: kept")
        << QStringLiteral("." VXRTUNE_MODEL_2 ".exe.vxrtune-abc123.part") << false << true << false
        << half;
    // A file of the user's that only looks like a temporary file: without the
    // launcher's mark, or with it but not the launcher's random part.
    QTest::newRow("a user's file without the mark: kept")
        << QStringLiteral("." VXRTUNE_MODEL_1 ".exe.abc123.part") << false << true << false << half;
    QTest::newRow("a user's file with the mark, longer: kept")
        << QStringLiteral("." VXRTUNE_MODEL_1 ".exe.vxrtune-notes.txt.part") << false << true
        << false << half;
    QTest::newRow("unrelated file: kept")
        << QStringLiteral("notes.txt") << false << true << false << half;
    QTest::newRow("no leading dot: kept")
        << QStringLiteral(VXRTUNE_MODEL_1 ".exe.vxrtune-abc123.part") << false << true << false
        << half;
    QTest::newRow("other ending: kept")
        << QStringLiteral("." VXRTUNE_MODEL_1 ".exe.vxrtune-abc123.partial") << false << true
        << false << half;
    // A launcher killed while it held the lock, with the copy already in
    // place: the next click takes the lock over and lets it go.
    QTest::newRow("lock file of a dead launcher, copy up to date: removed")
        << QStringLiteral(".vxrtune.lock") << false << true << true
        << QByteArray("2147483646\nVXRTUNE\n" + QSysInfo::machineHostName().toUtf8() + '\n');
}

void TestToolInstaller::leftovers()
{
    QFETCH(QString, name);
    QFETCH(bool, asLink);
    QFETCH(bool, copyPresent);
    QFETCH(bool, removed);
    QFETCH(QByteArray, content);

    QVERIFY(QDir().mkpath(folderPath()));
    if (copyPresent)
        QCOMPARE(ToolInstaller::bringUpToDate(ToolInstaller::bundlePath(kModel), copyPath()),
                 Outcome::Copied);

    const QString leftover = folderPath() + name;
    const QString linkTarget = elsewhere() + QStringLiteral("/precious");
    if (asLink) {
        QVERIFY(QDir().mkpath(elsewhere()));
        QVERIFY(writeFile(linkTarget, content, 0444));
        QVERIFY(QFile::link(linkTarget, leftover));
    } else {
        QVERIFY(writeFile(leftover, content, 0644));
    }

    QCOMPARE(ToolInstaller::bringUpToDate(ToolInstaller::bundlePath(kModel), copyPath()),
             copyPresent ? Outcome::UpToDate : Outcome::Copied);

    QCOMPARE(lstatOf(leftover).exists, !removed);
    if (!removed) {
        QCOMPARE(contentOf(leftover), content);
        QCOMPARE(lstatOf(leftover).mode, 0644);
    }
    if (asLink) {
        QCOMPARE(lstatOf(linkTarget).mode, 0444);
        QCOMPARE(contentOf(linkTarget), content);
    }
    QCOMPARE(contentOf(copyPath()), bundleContent(kModel));
}

void TestToolInstaller::symlinkAtCopy_data()
{
    QTest::addColumn<bool>("targetExists");
    QTest::addColumn<QByteArray>("targetContent");
    QTest::addColumn<int>("targetMode");

    QTest::newRow("link to an equal file") << true << bundleContent(kModel) << 0644;
    // Everything a copy of the launcher's has, but behind a link: the copy
    // is opened as it stands, never through the link.
    QTest::newRow("link to an equal file with a copy's rights")
        << true << bundleContent(kModel) << 0555;
    QTest::newRow("link to a different read-only file") << true << kOutdated << 0444;
    QTest::newRow("dangling link") << false << QByteArray() << 0;
}

void TestToolInstaller::symlinkAtCopy()
{
    QFETCH(bool, targetExists);
    QFETCH(QByteArray, targetContent);
    QFETCH(int, targetMode);

    QVERIFY(QDir().mkpath(folderPath()));
    QVERIFY(QDir().mkpath(elsewhere()));
    const QString target = elsewhere() + QStringLiteral("/tool.exe");
    if (targetExists) {
        QVERIFY(writeFile(target, targetContent, mode_t(targetMode)));
        QVERIFY(ageFile(target));
    }
    QVERIFY(QFile::link(target, copyPath()));
    QVERIFY(lstatOf(copyPath()).isLink);
    const Lstat before = lstatOf(target);

    QCOMPARE(ToolInstaller::bringUpToDate(ToolInstaller::bundlePath(kModel), copyPath()),
             Outcome::Replaced);

    const Lstat copy = lstatOf(copyPath());
    QVERIFY(copy.isRegular);
    QCOMPARE(copy.mode, 0555);
    QCOMPARE(contentOf(copyPath()), bundleContent(kModel));

    // Nothing was written, made writable or created through the link.
    const Lstat after = lstatOf(target);
    QCOMPARE(after.exists, targetExists);
    if (targetExists) {
        QCOMPARE(after.inode, before.inode);
        QCOMPARE(after.mode, targetMode);
        QCOMPARE(after.mtimeNs, before.mtimeNs);
        QCOMPARE(contentOf(target), targetContent);
    }
    QCOMPARE(entriesOf(elsewhere()),
             targetExists ? QStringList{QStringLiteral("tool.exe")} : QStringList());
}

void TestToolInstaller::folderIsSymlinkToFolder()
{
    const QString real = elsewhere() + QStringLiteral("/tools");
    QVERIFY(QDir().mkpath(real));
    QVERIFY(QDir().mkpath(documents()));
    QVERIFY(QFile::link(real, documents() + QStringLiteral("/VXR_APP")));

    QStringList written;
    {
        MessageCapture capture;
        QCOMPARE(ToolInstaller::ensureFolder(folderPath()), false);
        QCOMPARE(ToolInstaller::bringUpToDate(ToolInstaller::bundlePath(kModel), copyPath()),
                 Outcome::Copied);
        written = capture.messages();
    }
    QCOMPARE(written, QStringList());

    QVERIFY(lstatOf(documents() + QStringLiteral("/VXR_APP")).isLink);
    const QString inside = real + QStringLiteral("/" VXRTUNE_MODEL_1 ".exe");
    QVERIFY(lstatOf(inside).isRegular);
    QCOMPARE(lstatOf(inside).mode, 0555);
    QCOMPARE(contentOf(inside), bundleContent(kModel));
    QCOMPARE(entriesOf(real), QStringList{QStringLiteral(VXRTUNE_MODEL_1 ".exe")});

    // Once there, it counts as up to date through the link as well.
    QCOMPARE(ToolInstaller::bringUpToDate(ToolInstaller::bundlePath(kModel), copyPath()),
             Outcome::UpToDate);
}

void TestToolInstaller::notRegularAtCopy_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<Outcome>("outcome");

    QTest::newRow("FIFO: replaced unread") << Kind::Fifo << Outcome::Replaced;
    QTest::newRow("socket: replaced unread") << Kind::Socket << Outcome::Replaced;
    // A folder cannot be removed as a file: it stays, and its start fails.
    QTest::newRow("folder: kept") << Kind::Folder << Outcome::ReplaceFailed;
}

void TestToolInstaller::notRegularAtCopy()
{
    QFETCH(Kind, kind);
    QFETCH(Outcome, outcome);

    QVERIFY(QDir().mkpath(folderPath()));
    QVERIFY(makeSpecial(copyPath(), Special(kind)));

    bool blocked = false;
    QCOMPARE(bringUpToDateGuarded(copyPath(), &blocked), outcome);
    QVERIFY2(!blocked, "the call waited on the file at the copy's place");

    const Lstat copy = lstatOf(copyPath());
    if (kind == Kind::Folder) {
        QVERIFY(copy.isDir);
    } else {
        QVERIFY(copy.isRegular);
        QCOMPARE(copy.mode, 0555);
        QCOMPARE(contentOf(copyPath()), bundleContent(kModel));
    }
    QCOMPARE(entriesOf(folderPath()), QStringList{kModel + QStringLiteral(".exe")});
}

void TestToolInstaller::notRegularAtLock_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("removed");

    QTest::newRow("FIFO: removed unread") << Kind::Fifo << true;
    QTest::newRow("socket: removed unread") << Kind::Socket << true;
    // Cannot be removed: the copy is written without the lock.
    QTest::newRow("folder: kept, no lock") << Kind::Folder << false;
}

void TestToolInstaller::notRegularAtLock()
{
    QFETCH(Kind, kind);
    QFETCH(bool, removed);

    QVERIFY(QDir().mkpath(folderPath()));
    QVERIFY(makeSpecial(lockPath(), Special(kind)));

    bool blocked = false;
    QCOMPARE(bringUpToDateGuarded(lockPath(), &blocked), Outcome::Copied);
    QVERIFY2(!blocked, "the call waited on the file at the lock's place");

    QCOMPARE(contentOf(copyPath()), bundleContent(kModel));
    QCOMPARE(lstatOf(copyPath()).mode, 0555);
    QStringList expected{kModel + QStringLiteral(".exe")};
    if (!removed)
        expected.prepend(QStringLiteral(".vxrtune.lock"));
    QCOMPARE(entriesOf(folderPath()), expected);
}

void TestToolInstaller::waitsForLockHeldElsewhere()
{
    QVERIFY(QDir().mkpath(folderPath()));

    // Another launcher, played by a thread of this process: it holds the lock
    // for a moment and then lets go.
    std::promise<bool> held;
    std::future<bool> heldResult = held.get_future();
    std::atomic<bool> releasing{false};
    const QString lockFile = lockPath();
    std::thread holder([&held, &releasing, lockFile] {
        QLockFile lock(lockFile);
        const bool ok = lock.tryLock(0);
        held.set_value(ok);
        if (!ok)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        releasing = true;
        lock.unlock();
    });
    struct Join
    {
        std::thread &thread;
        ~Join() { thread.join(); }
    } join{holder};

    QCOMPARE(heldResult.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    QVERIFY(heldResult.get());
    const QString leftover =
        folderPath() + QStringLiteral("." VXRTUNE_MODEL_1 ".exe.vxrtune-dead01.part");
    QVERIFY(writeFile(leftover, QByteArrayLiteral("half"), 0644));

    QCOMPARE(ToolInstaller::bringUpToDate(ToolInstaller::bundlePath(kModel), copyPath()),
             Outcome::Copied);
    // It went on only after the holder had let go, and then cleaned up.
    QVERIFY(releasing);
    QVERIFY(!lstatOf(leftover).exists);
    QCOMPARE(contentOf(copyPath()), bundleContent(kModel));
}

void TestToolInstaller::leftoversKeptWithoutLock()
{
    QVERIFY(QDir().mkpath(folderPath()));
    // Held by another object of this process for the whole call, which then
    // gives up waiting (after a short wait given here) and works alone.
    QLockFile other(lockPath());
    QVERIFY(other.tryLock(0));
    const QString leftover =
        folderPath() + QStringLiteral("." VXRTUNE_MODEL_1 ".exe.vxrtune-busy01.part");
    const QByteArray partial = QByteArrayLiteral("another launcher is writing this");
    QVERIFY(writeFile(leftover, partial, 0644));

    QCOMPARE(ToolInstaller::bringUpToDate(ToolInstaller::bundlePath(kModel), copyPath(), nullptr,
                                          kShortLockWaitMs),
             Outcome::Copied);

    QCOMPARE(contentOf(leftover), partial);
    QCOMPARE(contentOf(copyPath()), bundleContent(kModel));
    QVERIFY(other.isLocked());
    QVERIFY(QFileInfo::exists(lockPath()));
    other.unlock();
}

void TestToolInstaller::stopRequest_data()
{
    QTest::addColumn<bool>("lockHeld");
    QTest::addColumn<QByteArray>("old"); // null: no copy before

    QTest::newRow("while waiting for another launcher") << true << QByteArray();
    QTest::newRow("during the copy") << false << QByteArray();
    // The old copy stays under its name until a new one replaces it whole.
    QTest::newRow("while replacing an outdated copy: the old one stays") << false << kOutdated;
    // Of the bundle entry's size, so it is digested: the digest stops.
    QByteArray sameSize = bundleContent(kModel);
    sameSize[0] = char(sameSize.at(0) ^ 0x5a);
    QTest::newRow("while digesting the copy: the copy stays") << false << sameSize;
}

void TestToolInstaller::stopRequest()
{
    QFETCH(bool, lockHeld);
    QFETCH(QByteArray, old);

    QVERIFY(QDir().mkpath(folderPath()));
    QLockFile other(lockPath());
    if (lockHeld)
        QVERIFY(other.tryLock(0));
    if (!old.isNull())
        QVERIFY(writeFile(copyPath(), old, 0555));

    // Raised before the call: it is seen at the first safe point, which is
    // the lock's first wait or the copy's first block.
    const StopFlag stop{true};
    QCOMPARE(ToolInstaller::bringUpToDate(ToolInstaller::bundlePath(kModel), copyPath(), &stop),
             Outcome::Cancelled);

    // Nothing published, no temporary file left.
    if (old.isNull()) {
        QVERIFY(!lstatOf(copyPath()).exists);
        QCOMPARE(entriesOf(folderPath()),
                 lockHeld ? QStringList{QStringLiteral(".vxrtune.lock")} : QStringList());
    } else {
        QCOMPARE(contentOf(copyPath()), old);
        QCOMPARE(lstatOf(copyPath()).mode, 0555);
        QCOMPARE(entriesOf(folderPath()), QStringList{kModel + QStringLiteral(".exe")});
    }
}

void TestToolInstaller::deadLockFile_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("readOnlyFolder"); // neither opened nor removed

    // Left by a launcher that was killed, or run once as another user, and
    // then made unreadable or read-only: the toolkit cannot take it over.
    QTest::newRow("mode 000: removed at once") << 0000 << false;
    QTest::newRow("read-only: removed at once") << 0444 << false;
    QTest::newRow("mode 000 in a folder that keeps it: worked around") << 0000 << true;
}

void TestToolInstaller::deadLockFile()
{
    QFETCH(int, mode);
    QFETCH(bool, readOnlyFolder);
    REQUIRE_UNPRIVILEGED();

    QVERIFY(QDir().mkpath(folderPath()));
    const QByteArray dead = "2147483646\nVXRTUNE\n" + QSysInfo::machineHostName().toUtf8() + '\n';
    QVERIFY(writeFile(lockPath(), dead, mode_t(mode)));
    QVERIFY(ageFile(lockPath()));
    if (readOnlyFolder) {
        // An outdated copy beside it, so that something must be written; the
        // folder takes no new file, so the old copy stays.
        QVERIFY(writeFile(copyPath(), kOutdated, 0555));
        QVERIFY(chmodPath(folderPath(), 0555));
    }

    QElapsedTimer timer;
    timer.start();
    const Outcome outcome =
        ToolInstaller::bringUpToDate(ToolInstaller::bundlePath(kModel), copyPath());
    // No living launcher holds it: no wait for one (the default wait is 20 s).
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));

    if (readOnlyFolder) {
        QCOMPARE(outcome, Outcome::RewriteFailed);
        QCOMPARE(contentOf(copyPath()), kOutdated);
        QVERIFY(lstatOf(lockPath()).exists);
    } else {
        QCOMPARE(outcome, Outcome::Copied);
        QCOMPARE(contentOf(copyPath()), bundleContent(kModel));
        QCOMPARE(entriesOf(folderPath()), QStringList{kModel + QStringLiteral(".exe")});
    }
}

void TestToolInstaller::sizeDiffersUnread()
{
    // A huge file at the copy's place (sparse: it costs no disk), whose
    // digest would take minutes: its size alone tells it from the tool.
    QVERIFY(QDir().mkpath(folderPath()));
    {
        QFile huge(copyPath());
        QVERIFY(huge.open(QIODevice::WriteOnly));
        if (!huge.resize(qint64(64) << 30))
            QSKIP("the file system holds no 64 GB sparse file");
    }
    bool blocked = false;
    auto call = std::async(std::launch::async, [this] {
        return ToolInstaller::bringUpToDate(ToolInstaller::bundlePath(kModel), copyPath());
    });
    blocked = call.wait_for(std::chrono::seconds(20)) != std::future_status::ready;
    QVERIFY2(!blocked, "the huge file was read");
    QCOMPARE(call.get(), Outcome::Replaced);
    QCOMPARE(contentOf(copyPath()), bundleContent(kModel));
}

void TestToolInstaller::compareEndsAtFirstDifference_data()
{
    QTest::addColumn<qint64>("changedAt"); // the byte flipped; -1 none
    QTest::addColumn<qint64>("sizeChange");
    QTest::addColumn<BundleDigests::Match>("match");
    QTest::addColumn<qint64>("mostRead"); // of the copy, at most

    constexpr qint64 kSize = 5 << 20;
    constexpr qint64 kBlock = 1 << 20;
    QTest::newRow("equal: read whole") << qint64(-1) << qint64(0) << BundleDigests::Match::Same
                                       << kSize;
    QTest::newRow("first byte differs: one block read")
        << qint64(0) << qint64(0) << BundleDigests::Match::Different << kBlock;
    QTest::newRow("last byte differs") << kSize - 1 << qint64(0)
                                       << BundleDigests::Match::Different << kSize;
    QTest::newRow("one byte short") << qint64(-1) << qint64(-1) << BundleDigests::Match::Different
                                    << kSize;
    QTest::newRow("one byte more") << qint64(-1) << qint64(1) << BundleDigests::Match::Different
                                   << kSize + 1;
}

void TestToolInstaller::compareEndsAtFirstDifference()
{
    QFETCH(qint64, changedAt);
    QFETCH(qint64, sizeChange);
    QFETCH(BundleDigests::Match, match);
    QFETCH(qint64, mostRead);

    // An entry of a real tool's order of size, on disk: its digest is
    // computed once, as for any entry without one compiled in.
    QByteArray entry(5 << 20, Qt::Uninitialized);
    for (int i = 0; i < entry.size(); ++i)
        entry[i] = char((i * 7 + i / 4096) & 0xff);
    const QString entryPath = home() + QStringLiteral("/entry.bin");
    QVERIFY(writeFile(entryPath, entry));
    QByteArray copy = entry;
    if (changedAt >= 0)
        copy[int(changedAt)] = char(~copy.at(int(changedAt)));
    if (sizeChange < 0)
        copy.chop(int(-sizeChange));
    else
        copy.append(QByteArray(int(sizeChange), 'x'));

    QBuffer device(&copy);
    QVERIFY(device.open(QIODevice::ReadOnly));
    QString md5;
    QCOMPARE(BundleDigests::compare(device, entryPath, nullptr, &md5), match);
    QVERIFY2(device.pos() <= mostRead, qPrintable(QString::number(device.pos())));
    if (match == BundleDigests::Match::Same)
        QCOMPARE(md5, md5Of(entry));
    QFile::remove(entryPath);
}

void TestToolInstaller::copySwappedDuringCheck()
{
    // The copy's place changes while the call looks at it: in turns an
    // identical copy that lacks its execute bits (so the call restores
    // them) and a link to a precious read-only file of the same content.
    // Whatever the call acts on must be what it checked: nothing is ever
    // changed through the link.
    QVERIFY(QDir().mkpath(folderPath()));
    QVERIFY(QDir().mkpath(elsewhere()));
    const QByteArray bundle = bundleContent(kModel);
    const QString precious = elsewhere() + QStringLiteral("/precious.exe");
    QVERIFY(writeFile(precious, bundle, 0444));
    const QString regularSpare = folderPath() + QStringLiteral("spare-file");
    const QString linkSpare = folderPath() + QStringLiteral("spare-link");

    std::atomic<bool> done{false};
    std::atomic<int> swaps{0};
    std::thread swapper([&] {
        const QByteArray target = QFile::encodeName(copyPath());
        for (int i = 0; !done; ++i) {
            bool ok;
            if (i % 2) {
                ok = writeFile(regularSpare, bundle, 0444)
                     && ::rename(QFile::encodeName(regularSpare).constData(), target.constData())
                            == 0;
            } else {
                ::unlink(QFile::encodeName(linkSpare).constData());
                ok = ::symlink(QFile::encodeName(precious).constData(),
                               QFile::encodeName(linkSpare).constData())
                         == 0
                     && ::rename(QFile::encodeName(linkSpare).constData(), target.constData()) == 0;
            }
            if (ok)
                ++swaps;
        }
    });
    QElapsedTimer timer;
    timer.start();
    int calls = 0;
    while (timer.elapsed() < 3000 && lstatOf(precious).mode == 0444) {
        ToolInstaller::bringUpToDate(ToolInstaller::bundlePath(kModel), copyPath());
        ++calls;
    }
    done = true;
    swapper.join();

    QVERIFY(swaps > 10);
    QVERIFY2(lstatOf(precious).mode == 0444,
             qPrintable(QStringLiteral("made %1 through the link after %2 calls")
                            .arg(lstatOf(precious).mode, 0, 8)
                            .arg(calls)));
    QCOMPARE(contentOf(precious), bundle);
}

VXRTUNE_TEST_MAIN(TestToolInstaller)
#include "tst_toolinstaller.moc"
