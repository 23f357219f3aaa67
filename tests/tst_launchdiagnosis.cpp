#include "core/launch/launchdiagnosis.h"
#include "testenv.h"
#include "testfiles.h"
#include "vxrtune_facts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Cause = LaunchDiagnosis::Cause;
using Outcome = ToolInstaller::Outcome;

// A stand-in for a tool's copy, with the given permissions.
bool writeTool(const QString &path, QFileDevice::Permissions permissions)
{
    return writeFile(path, "tool\n") && QFile::setPermissions(path, permissions);
}

constexpr QFileDevice::Permissions kStartable =
    QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser | QFileDevice::ExeUser;

} // namespace

Q_DECLARE_METATYPE(LaunchDiagnosis::Cause)

// What the error box is told, from the outcome of the file work and the
// state of the disk, on real folders in a temporary Documents folder.
class TestLaunchDiagnosis : public QObject
{
    Q_OBJECT

public:
    // What stands on the disk when the start has failed.
    enum class Disk {
        NoFolder,        // Documents is there, VXR_APP is not
        FileAsFolder,    // a file named VXR_APP
        FileAsDocuments, // a file where Documents should be
        Empty,           // the folder, no copy
        CopyStartable,   // the folder and a startable copy
        CopyNotStartable,
        FolderAsCopy,      // a folder under the copy's name
        ReadOnlyFolder,    // the folder refuses new files
        DanglingDocuments, // Documents a link to a disk that is not there
    };
    Q_ENUM(Disk)

private slots:
    void diagnose_data();
    void diagnose();
    void noRoomForTheTool();

private:
    struct Paths
    {
        QString documents, folder, target;
    };
    Paths paths(const QTemporaryDir &dir) const
    {
        const QString documents = dir.path() + QStringLiteral("/Documents");
        const QString folder = documents + QStringLiteral("/VXR_APP/");
        return {documents, folder, folder + QStringLiteral(VXRTUNE_MODEL_4 ".exe")};
    }
    bool prepare(const Paths &p, Disk disk);
};

bool TestLaunchDiagnosis::prepare(const Paths &p, Disk disk)
{
    QDir dir;
    switch (disk) {
    case Disk::NoFolder: return dir.mkpath(p.documents);
    case Disk::FileAsFolder:
        return dir.mkpath(p.documents) && writeTool(QDir::cleanPath(p.folder), kStartable);
    case Disk::FileAsDocuments:
        return dir.mkpath(QFileInfo(p.documents).path()) && writeTool(p.documents, kStartable);
    case Disk::Empty: return dir.mkpath(p.folder);
    case Disk::CopyStartable: return dir.mkpath(p.folder) && writeTool(p.target, kStartable);
    case Disk::CopyNotStartable:
        return dir.mkpath(p.folder)
               && writeTool(p.target, QFileDevice::ReadOwner | QFileDevice::ReadUser);
    case Disk::FolderAsCopy: return dir.mkpath(p.target);
    case Disk::ReadOnlyFolder:
        return dir.mkpath(p.folder)
               && QFile::setPermissions(p.folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    case Disk::DanglingDocuments:
        return QFile::link(QFileInfo(p.documents).path() + QStringLiteral("/unplugged disk"),
                           p.documents);
    }
    return false;
}

void TestLaunchDiagnosis::diagnose_data()
{
    QTest::addColumn<Disk>("disk");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<Cause>("cause");
    QTest::addColumn<QString>("where"); // documents, folder or target

    QTest::newRow("folder could not be created")
        << Disk::NoFolder << Outcome::CopyFailed << Cause::FolderDenied << "folder";
    QTest::newRow("a file named VXR_APP")
        << Disk::FileAsFolder << Outcome::CopyFailed << Cause::FolderIsFile << "folder";
    // Documents on a disk that is not there: not a file in its place.
    QTest::newRow("Documents a link that leads nowhere")
        << Disk::DanglingDocuments << Outcome::CopyFailed << Cause::FolderUnreachable
        << "documents";
    QTest::newRow("a folder another account can change")
        << Disk::Empty << Outcome::Untrusted << Cause::FolderShared << "folder";
    QTest::newRow("a file in place of Documents")
        << Disk::FileAsDocuments << Outcome::CopyFailed << Cause::FolderIsFile << "documents";
    QTest::newRow("copy refused by the folder")
        << Disk::ReadOnlyFolder << Outcome::CopyFailed << Cause::CopyDenied << "target";
    QTest::newRow("copy failed otherwise")
        << Disk::Empty << Outcome::CopyFailed << Cause::CopyFailed << "target";
    QTest::newRow("rewrite failed otherwise")
        << Disk::Empty << Outcome::RewriteFailed << Cause::CopyFailed << "target";
    QTest::newRow("old copy could not be removed")
        << Disk::FolderAsCopy << Outcome::ReplaceFailed << Cause::CopyNameInUse << "target";
    QTest::newRow("copy gone before the start")
        << Disk::Empty << Outcome::UpToDate << Cause::ToolMissing << "target";
    QTest::newRow("a folder under the copy's name")
        << Disk::FolderAsCopy << Outcome::Copied << Cause::CopyNameInUse << "target";
    QTest::newRow("copy without execute bits")
        << Disk::CopyNotStartable << Outcome::UpToDate << Cause::ToolNotExecutable << "target";
    QTest::newRow("copy fine, start refused")
        << Disk::CopyStartable << Outcome::Replaced << Cause::StartFailed << "target";
}

void TestLaunchDiagnosis::diagnose()
{
    QFETCH(Disk, disk);
    QFETCH(Outcome, outcome);
    QFETCH(Cause, cause);
    QFETCH(QString, where);

    if (disk == Disk::ReadOnlyFolder)
        REQUIRE_UNPRIVILEGED();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Paths p = paths(dir);
    QVERIFY(prepare(p, disk));

    const LaunchDiagnosis::Finding finding =
        LaunchDiagnosis::diagnose(p.folder, p.target, QStringLiteral(":/exe/none.exe"), outcome);
    QFile::setPermissions(p.folder, QFile::permissions(p.folder) | QFileDevice::WriteOwner);
    QCOMPARE(finding.cause, cause);
    const QString path = where == QLatin1String("documents") ? p.documents
                         : where == QLatin1String("folder")  ? QDir::cleanPath(p.folder)
                                                             : p.target;
    QCOMPARE(finding.path, path);
}

void TestLaunchDiagnosis::noRoomForTheTool()
{
    // A tool larger than the room left on the disk: a sparse file stands in
    // for the bundle entry, so no disk has to be filled.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Paths p = paths(dir);
    QVERIFY(prepare(p, Disk::Empty));
    const QStorageInfo storage(p.folder);
    QVERIFY(storage.isValid());
    QFile huge(dir.filePath(QStringLiteral("huge.exe")));
    QVERIFY(huge.open(QIODevice::WriteOnly));
    if (!huge.resize(storage.bytesAvailable() + 1024 * 1024))
        QSKIP("this file system takes no sparse file that large");
    huge.close();

    const LaunchDiagnosis::Finding finding =
        LaunchDiagnosis::diagnose(p.folder, p.target, huge.fileName(), Outcome::CopyFailed);
    QCOMPARE(finding.cause, Cause::CopyNoSpace);
    QCOMPARE(finding.path, p.target);
}

VXRTUNE_TEST_MAIN(TestLaunchDiagnosis)

#include "tst_launchdiagnosis.moc"
