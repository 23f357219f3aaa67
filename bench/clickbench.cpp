// Times the file work of a click on a model button (what the click's worker
// thread does before the start is scheduled) against the cost of plain tools doing
// the same job on the same files, in the same run:
//
//   click_equal     the copy exists and matches; steady state
//   click_first     the same, as the first click of a fresh process (the
//                   bundle entry's digest is compiled in, not computed)
//   click_missing   no copy: it is written
//   click_outdated  the copy differs: it is digested, removed and rewritten
//   md5sum          md5sum of the copy
//   qt_md5          QCryptographicHash over the copy, read in 1 MiB blocks
//   cp_md5sum       cp of the copy to a new file, then md5sum of that file
//   sync            what the durable publish adds to a fresh copy: the sync
//                   of a just-written file of the tool's size and of its
//                   folder (FileSync, as the copy does it)
//   equal_per_round_ratio  click_equal over the faster MD5 pass of its round
//
// All figures are warm-cache figures: the copy and the executable are in the
// page cache on both sides. Scenarios are interleaved, so that background
// load affects them alike, and reported as median, minimum and maximum in
// milliseconds (the ratio as it is), one line each:  name median min max count
//
// Usage: vxrtune_clickbench [--reps N] [--model NAME] [--work DIR]

#include "benchutil.h"
#include "core/system/filesync.h"
#include "core/install/bundledigests.h"
#include "core/install/toolinstaller.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QResource>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

using Outcome = ToolInstaller::Outcome;
using bench::fail;
using bench::removeFile;
using bench::Series;

// The click's file work, step for step, as its worker thread runs it.
Outcome clickFileWork(const QString &model)
{
    const QString folder = ToolInstaller::extractionFolder();
    ToolInstaller::ensureFolder(folder);
    const QString exePath = ToolInstaller::targetPath(folder, model);
    return ToolInstaller::bringUpToDate(ToolInstaller::bundlePath(model), exePath);
}

double timedClick(const QString &model, Outcome expected)
{
    QElapsedTimer timer;
    timer.start();
    const Outcome outcome = clickFileWork(model);
    const double ms = timer.nsecsElapsed() / 1e6;
    if (outcome != expected)
        fail(QStringLiteral("unexpected outcome %1 (expected %2)")
                 .arg(int(outcome))
                 .arg(int(expected)));
    return ms;
}

// Runs a command with its output discarded; false unless it exits with 0.
bool run(const std::vector<QByteArray> &args)
{
    std::vector<char *> argv;
    for (const QByteArray &arg : args)
        argv.push_back(const_cast<char *>(arg.constData()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double timedCommands(const std::vector<std::vector<QByteArray>> &commands)
{
    QElapsedTimer timer;
    timer.start();
    for (const auto &command : commands) {
        if (!run(command))
            fail(QStringLiteral("command failed: ") + QString::fromLocal8Bit(command.front()));
    }
    return timer.nsecsElapsed() / 1e6;
}

// Writes the bundle entry to path, unsynced, then times the sync of the
// file and of its folder.
double timedSync(const QString &bundlePath, const QString &path)
{
    QFile source(bundlePath);
    QFile out(path);
    if (!source.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)
        || out.write(source.readAll()) != source.size() || !out.flush())
        fail(QStringLiteral("cannot write ") + path);
    QElapsedTimer timer;
    timer.start();
    FileSync::syncFile(out);
    FileSync::syncFolder(QFileInfo(path).absolutePath());
    return timer.nsecsElapsed() / 1e6;
}

double timedQtMd5(const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    QCryptographicHash hash(QCryptographicHash::Md5);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read ") + path);
    QByteArray buffer(1024 * 1024, Qt::Uninitialized);
    qint64 n;
    while ((n = file.read(buffer.data(), buffer.size())) > 0)
        hash.addData(buffer.constData(), int(n));
    const QByteArray digest = hash.result();
    const double ms = timer.nsecsElapsed() / 1e6;
    if (digest.size() != 16)
        fail(QStringLiteral("no digest"));
    return ms;
}

// A moment for whatever the previous step set going (a process ending, its
// memory being freed) to finish, before the next one is timed.
void settle()
{
    usleep(20000);
}

// The tool with one byte changed in the middle: same size, other digest.
void writeOutdated(const QString &bundlePath, const QString &path)
{
    QFile source(bundlePath);
    if (!source.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read ") + bundlePath);
    QByteArray data = source.readAll();
    if (data.isEmpty())
        fail(QStringLiteral("empty bundle entry"));
    data[data.size() / 2] = char(data.at(data.size() / 2) ^ 0x5a);
    removeFile(path);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size())
        fail(QStringLiteral("cannot write ") + path);
    out.close();
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                    | QFileDevice::ReadUser | QFileDevice::ExeUser
                                    | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                    | QFileDevice::ReadOther | QFileDevice::ExeOther);
}

} // namespace

int main(int argc, char *argv[])
{
    bench::g_program = "vxrtune_clickbench";
    QString firstClickHome;
    const bench::Options options =
        bench::parseOptions(argc, argv, [&](const QByteArray &arg, const char *value) {
            // internal: one fresh process, one click
            if (arg != "--first-click")
                return false;
            firstClickHome = QString::fromLocal8Bit(value);
            return true;
        });
    const QString &model = options.model;
    const int reps = options.reps;

    if (!firstClickHome.isEmpty()) {
        PrivateHome::enter(firstClickHome);
        QCoreApplication app(argc, argv);
        std::printf("%.3f\n", timedClick(model, Outcome::UpToDate));
        return 0;
    }

    // A private Documents folder.
    const auto home = bench::privateHome(options);
    // The folder is created once, in the warm-up; its debug line is noise here.
    qputenv("QT_LOGGING_RULES", "default.debug=false");
    QCoreApplication app(argc, argv);

    const QString bundlePath = ToolInstaller::bundlePath(model);
    const qint64 toolSize = QFile(bundlePath).size();
    if (toolSize <= 0)
        fail(QStringLiteral("no bundle entry ") + bundlePath);
    const QString exePath = ToolInstaller::targetPath(ToolInstaller::extractionFolder(), model);
    const QString scratch = home->path() + QStringLiteral("/scratch.exe");
    const QByteArray exeArg = QFile::encodeName(exePath);
    const QByteArray scratchArg = QFile::encodeName(scratch);

    // Untimed warm-up: the folder, a copy, the executable's pages in memory.
    if (clickFileWork(model) != Outcome::Copied)
        fail(QStringLiteral("first copy failed"));
    if (BundleDigests::md5Hex(exePath) != BundleDigests::digestOf(bundlePath))
        fail(QStringLiteral("the copy differs from the bundle entry"));

    Series first, equal, missing, outdated, md5sum, qtMd5, cpMd5sum, sync;
    const QString self = QCoreApplication::applicationFilePath();
    for (int rep = 0; rep < reps; ++rep) {
        // The first click of a process that has not digested its bundle yet.
        QProcess child;
        child.start(self, {QStringLiteral("--model"), model, QStringLiteral("--first-click"),
                           home->path()});
        if (!child.waitForFinished(120000) || child.exitCode() != 0)
            fail(QStringLiteral("first-click run failed: ")
                 + QString::fromLocal8Bit(child.readAllStandardError()));
        first.add(child.readAllStandardOutput().trimmed().toDouble());

        // The three reads of the same copy run in every order in turn: what
        // runs just after a process has ended is measurably slower.
        const std::function<void()> reads[] = {
            [&] {
                settle();
                md5sum.add(timedCommands({{"md5sum", exeArg}}));
            },
            [&] {
                settle();
                equal.add(timedClick(model, Outcome::UpToDate));
            },
            [&] {
                settle();
                qtMd5.add(timedQtMd5(exePath));
            },
        };
        static const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2},
                                         {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
        for (int k : orders[rep % 6])
            reads[k]();

        removeFile(scratch);
        settle();
        cpMd5sum.add(timedCommands({{"cp", exeArg, scratchArg}, {"md5sum", scratchArg}}));
        removeFile(scratch);
        settle();
        sync.add(timedSync(bundlePath, scratch));
        removeFile(scratch);

        removeFile(exePath);
        settle();
        missing.add(timedClick(model, Outcome::Copied));

        writeOutdated(bundlePath, exePath);
        settle();
        outdated.add(timedClick(model, Outcome::Replaced));
        if (QFile(exePath).size() != toolSize)
            fail(QStringLiteral("the replaced copy has the wrong size"));
    }

    const bool stored = QResource(bundlePath).compressionAlgorithm() == QResource::NoCompression;
    // The same comparison within each round, where both sides met the same load.
    Series paired;
    for (size_t r = 0; r < equal.ms.size(); ++r)
        paired.add(equal.ms[r] / std::min(md5sum.ms[r], qtMd5.ms[r]));

    std::printf("tool %s %lld %s\n", qPrintable(model), toolSize,
                stored ? "uncompressed" : "compressed");
    first.print("click_first");
    equal.print("click_equal");
    missing.print("click_missing");
    outdated.print("click_outdated");
    md5sum.print("md5sum");
    qtMd5.print("qt_md5");
    cpMd5sum.print("cp_md5sum");
    sync.print("sync");
    paired.print("equal_per_round_ratio");
    return 0;
}
