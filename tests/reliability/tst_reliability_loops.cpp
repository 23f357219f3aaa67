// The long loops: launchers killed at varied moments of a click's file work,
// and two launchers clicking the same model at the same moment. Meant for a
// build with full-size tools (tests/reliability/run.sh), where the copy of
// one tool takes long enough for a kill to land inside it.
//
// Trial counts come from VXRTUNE_KILL_TRIALS and VXRTUNE_PAIR_TRIALS (per
// row); every trial is bounded in time, and a summary line per row says
// what the trials found.

#include "driver.h"
#include "testenv.h"
#include "core/install/toolinstaller.h"
#include "vxrtune_facts.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QStandardPaths>

using namespace reliability;

namespace {

const QString kModel = QStringLiteral(VXRTUNE_MODEL_4);
constexpr int kBoundMs = 60000;

int trialsFrom(const char *variable, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(variable, &ok);
    return ok && value > 0 ? qMin(value, 1000) : fallback;
}

// An outdated copy as big as the tool, so that its digest costs as much as
// the real one: the tool with its last byte changed.
QByteArray outdatedContent()
{
    QByteArray old = bundleContent(kModel);
    old[old.size() - 1] = char(old.at(old.size() - 1) ^ 0x5a);
    return old;
}

bool isPartFile(const QString &name)
{
    return name.startsWith(QLatin1Char('.') + kModel + QStringLiteral(".exe."))
           && name.endsWith(QStringLiteral(".part"));
}

} // namespace

class TestReliabilityLoops : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void killedDuringFileWork_data();
    void killedDuringFileWork();
    void killedAtTheReplace();
    void twoLaunchersAtOnce_data();
    void twoLaunchersAtOnce();

private:
    QString folderOf(const World &world) const
    {
        return world.documents() + QStringLiteral("/VXR_APP");
    }
    QString copyOf(const World &world) const
    {
        return folderOf(world) + QLatin1Char('/') + kModel + QStringLiteral(".exe");
    }
    bool prepare(const World &world, bool outdated);
    void checkRepaired(const World &world, const QString &reportName);

    QByteArray m_bundle;
    QByteArray m_outdated;
};

void TestReliabilityLoops::initTestCase()
{
    QVERIFY(QFileInfo(QString::fromUtf8(VXRTUNE_CLICKDRIVER)).isExecutable());
    m_bundle = bundleContent(kModel);
    QVERIFY(!m_bundle.isEmpty());
    m_outdated = outdatedContent();
    qInfo("tool %s: %d bytes", qPrintable(kModel), int(m_bundle.size()));
    if (m_bundle.size() < 10 * 1024 * 1024)
        qWarning("the tools are not full-size; a kill rarely lands inside a copy");
}

// The model's copy missing or outdated, the folder there, nothing else.
bool TestReliabilityLoops::prepare(const World &world, bool outdated)
{
    const QString folder = folderOf(world);
    chmodPath(folder, 0755);
    for (const QString &name : entriesOf(folder))
        QFile::remove(folder + QLatin1Char('/') + name);
    if (!QDir().mkpath(folder))
        return false;
    if (outdated) {
        if (!writeFile(copyOf(world), m_outdated) || !chmodPath(copyOf(world), 0555))
            return false;
    }
    world.handOver();
    return true;
}

// A click without a kill: the copy complete, the tool started from it, and
// nothing left of earlier launchers but the copy itself.
void TestReliabilityLoops::checkRepaired(const World &world, const QString &reportName)
{
    const Run run = world.run({QStringLiteral("--click"), kModel}, "C.UTF-8", kBoundMs, reportName);
    const QList<Report> reports = world.waitForReports(1, reportName);
    endTools(reports);
    QVERIFY2(run.cleanExit(), qPrintable(run.describe()));
    QCOMPARE(run.eventsNamed(QStringLiteral("box")).size(), 0);
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports.last().model, kModel);
    QCOMPARE(reports.last().args, QStringList{copyOf(world)});
    const Lstat st = lstatOf(copyOf(world));
    QVERIFY(st.isRegular);
    QCOMPARE(st.mode, 0555);
    QVERIFY(contentOf(copyOf(world)) == m_bundle);
    QCOMPARE(entriesOf(folderOf(world)), QStringList{kModel + QStringLiteral(".exe")});
}

void TestReliabilityLoops::killedDuringFileWork_data()
{
    QTest::addColumn<bool>("outdated");
    QTest::addColumn<int>("trials");

    const int total = trialsFrom("VXRTUNE_KILL_TRIALS", 50);
    QTest::newRow("missing copy") << false << (total + 1) / 2;
    QTest::newRow("outdated copy") << true << total / 2;
}

void TestReliabilityLoops::killedDuringFileWork()
{
    QFETCH(bool, outdated);
    QFETCH(int, trials);

    World world;
    QVERIFY(world.isValid());

    // How long the click's file work takes here, to spread the kills over it.
    QVERIFY(prepare(world, outdated));
    const Run calibration = world.run({QStringLiteral("--click"), kModel}, "C.UTF-8", kBoundMs,
                                      QStringLiteral("calibration"));
    endTools(world.waitForReports(1, QStringLiteral("calibration")));
    QVERIFY2(calibration.cleanExit(), qPrintable(calibration.describe()));
    const qint64 clickUs = calibration.first(QStringLiteral("click-end")).value(1).toLongLong();
    QVERIFY(clickUs > 0);
    const qint64 spanUs = clickUs + clickUs / 5;

    // A sweep over the whole click first; it shows when the copy itself is
    // written (the digests and the folder work come before it), and most
    // later kills aim at that stretch, the rest anywhere in the click.
    const int sweep = qMin(trials, 10);
    qint64 lastBeforeUs = 0;
    qint64 firstAfterUs = spanUs;
    int before = 0, during = 0, after = 0, partLeft = 0, startedWhileKilled = 0;
    QRandomGenerator random(20241215u + (outdated ? 1 : 0));
    for (int trial = 0; trial < trials; ++trial) {
        QVERIFY(prepare(world, outdated));
        const QString killedReport = QStringLiteral("killed-%1").arg(trial);
        qint64 killUs;
        if (trial < sweep)
            killUs = spanUs * (2 * trial + 1) / (2 * sweep);
        else if (trial % 4 != 0 && lastBeforeUs < firstAfterUs)
            killUs =
                lastBeforeUs + qint64(random.bounded(quint32(firstAfterUs - lastBeforeUs + 1)));
        else
            killUs = qint64(random.bounded(quint32(spanUs)));
        const QString where =
            QStringLiteral("trial %1, kill after %2 us of %3").arg(trial).arg(killUs).arg(clickUs);

        const Run run = world.run({QStringLiteral("--click"), kModel,
                                   QStringLiteral("--kill-after-us"), QString::number(killUs)},
                                  "C.UTF-8", kBoundMs, killedReport);
        QVERIFY2(run.finished, qPrintable(where + QLatin1Char('\n') + run.describe()));
        QVERIFY2(run.crashed,
                 qPrintable(where + QStringLiteral(": not killed\n") + run.describe()));

        // What the dead launcher left: the copy absent, complete, or the old
        // copy untouched; nothing else but its lock and temporary files. An
        // old copy is never removed before its replacement is in place, so a
        // kill between the two cannot leave the name empty.
        const Lstat st = lstatOf(copyOf(world));
        QVERIFY2(!outdated || st.exists,
                 qPrintable(where + QStringLiteral(": the old copy is gone")));
        const QByteArray content = contentOf(copyOf(world));
        bool complete = false;
        bool untouched = false;
        if (st.exists) {
            QVERIFY2(st.isRegular, qPrintable(where));
            complete = content == m_bundle;
            untouched = outdated && content == m_outdated;
            QVERIFY2(complete || untouched,
                     qPrintable(where + QStringLiteral(": partial or damaged copy")));
            QVERIFY2(st.mode == 0555, qPrintable(where));
        }
        bool parts = false;
        for (const QString &name : entriesOf(folderOf(world))) {
            if (name == kModel + QStringLiteral(".exe"))
                continue;
            // The lock, the toolkit's guard file for removing a stale lock, and
            // temporary files, all hidden and never under the tool's name.
            const bool known = name == QLatin1String(".vxrtune.lock")
                               || name == QLatin1String(".vxrtune.lock.rmlock") || isPartFile(name);
            QVERIFY2(known, qPrintable(where + QStringLiteral(": unexpected ") + name));
            parts = parts || isPartFile(name);
        }
        partLeft += parts ? 1 : 0;
        // The launcher's own view at the kill: the copy being written is
        // open as an unnamed file or under its temporary name.
        const QString open = run.first(QStringLiteral("kill")).value(1);
        const bool writing =
            open.contains(QStringLiteral("(deleted)")) || open.contains(QStringLiteral(".part"));
        if (complete && !writing) {
            ++after;
            if (trial < sweep)
                firstAfterUs = qMin(firstAfterUs, killUs);
        } else if (writing || parts) {
            ++during;
        } else {
            ++before;
            if (trial < sweep && killUs < firstAfterUs)
                lastBeforeUs = qMax(lastBeforeUs, killUs);
        }

        checkRepaired(world, QStringLiteral("repair-%1").arg(trial));

        // A start that got through before the kill used the complete copy
        // (its report may come late; the repairing run gave it time).
        const QList<Report> started = world.reports(killedReport);
        endTools(started);
        for (const Report &report : started) {
            ++startedWhileKilled;
            QCOMPARE(report.args, QStringList{copyOf(world)});
            QVERIFY2(complete, qPrintable(where));
        }
        if (QTest::currentTestFailed()) {
            qWarning("%s", qPrintable(where));
            return;
        }
    }
    qInfo(
        "%s: %d kills over %lld us of file work (copy written between %lld and %lld us): "
        "before the copy %d, while writing it %d (temporary file left %d), after it %d, tool started "
        "before the kill %d; never a partial copy, every one repaired by the next click",
        QTest::currentDataTag(), trials, clickUs, lastBeforeUs, firstAfterUs, before, during,
        partLeft, after, startedWhileKilled);
}

// A kill placed on the very step that puts the new copy under the tool's
// name: strace stops the launcher with SIGKILL as it enters its first
// rename, before the call takes effect. The new copy is then complete under
// its temporary name, and the tool's name still holds a whole copy, the old
// one; the next click replaces it.
void TestReliabilityLoops::killedAtTheReplace()
{
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        QSKIP("strace is not installed");
    World world;
    QVERIFY(world.isValid());
    QVERIFY(prepare(world, true));

    const QString calls = QStringLiteral("rename,renameat,renameat2");
    const QStringList wrapper{strace,
                              QStringLiteral("-f"),
                              QStringLiteral("-qq"),
                              QStringLiteral("-o"),
                              QStringLiteral("/dev/null"),
                              QStringLiteral("-e"),
                              QStringLiteral("trace=") + calls,
                              QStringLiteral("-e"),
                              QStringLiteral("inject=") + calls
                                  + QStringLiteral(":signal=KILL:when=1")};
    qputenv("VXRTUNE_DRIVER_WRAPPER", wrapper.join(QLatin1Char(' ')).toLocal8Bit());
    const Run run = world.run({QStringLiteral("--click"), kModel}, "C.UTF-8", kBoundMs,
                              QStringLiteral("killed"));
    qunsetenv("VXRTUNE_DRIVER_WRAPPER");
    QVERIFY2(run.finished, qPrintable(run.describe()));
    QVERIFY2(run.crashed || run.exitCode != 0,
             qPrintable(QStringLiteral("not killed\n") + run.describe()));

    // Killed at the publish of the new copy, not at some other rename.
    QStringList parts;
    for (const QString &name : entriesOf(folderOf(world))) {
        if (isPartFile(name))
            parts.append(name);
    }
    QCOMPARE(parts.size(), 1);
    QVERIFY(contentOf(folderOf(world) + QLatin1Char('/') + parts.first()) == m_bundle);

    const Lstat st = lstatOf(copyOf(world));
    QVERIFY2(st.exists, "the kill at the replace left no copy under the tool's name");
    QVERIFY(st.isRegular);
    QVERIFY2(contentOf(copyOf(world)) == m_outdated,
             "the copy under the tool's name is not the old one, whole");
    QCOMPARE(st.mode, 0555);
    QVERIFY(world.reports(QStringLiteral("killed")).isEmpty());

    checkRepaired(world, QStringLiteral("repair"));
}

void TestReliabilityLoops::twoLaunchersAtOnce_data()
{
    QTest::addColumn<bool>("outdated");
    QTest::addColumn<int>("trials");

    const int trials = trialsFrom("VXRTUNE_PAIR_TRIALS", 20);
    QTest::newRow("missing copy") << false << trials;
    QTest::newRow("outdated copy") << true << trials;
}

void TestReliabilityLoops::twoLaunchersAtOnce()
{
    QFETCH(bool, outdated);
    QFETCH(int, trials);

    World world;
    QVERIFY(world.isValid());
    // Both launchers must be up before the agreed moment; start-up is slow
    // under the sanitizers.
    const int leadMs = qEnvironmentVariableIsSet("VXRTUNE_PAIR_LEAD_MS")
                           ? qEnvironmentVariableIntValue("VXRTUNE_PAIR_LEAD_MS")
                           : 1500;

    qint64 longestClickUs = 0;
    qint64 widestGapMs = 0;
    for (int trial = 0; trial < trials; ++trial) {
        QVERIFY(prepare(world, outdated));
        const QString where = QStringLiteral("trial %1").arg(trial);
        const QString reportName = QStringLiteral("pair-%1").arg(trial);

        const qint64 at = QDateTime::currentMSecsSinceEpoch() + leadMs;
        const QStringList args{QStringLiteral("--click"), kModel, QStringLiteral("--click-at"),
                               QString::number(at)};
        QProcess first, second;
        world.start(first, args, "C.UTF-8", reportName);
        world.start(second, args, "C.UTF-8", reportName);
        const Run one = World::finish(first, kBoundMs);
        const Run two = World::finish(second, kBoundMs);
        const QList<Report> reports = world.waitForReports(2, reportName);
        endTools(reports);

        for (const Run *run : {&one, &two}) {
            QVERIFY2(run->cleanExit(), qPrintable(where + QLatin1Char('\n') + run->describe()));
            QVERIFY2(run->eventsNamed(QStringLiteral("box")).isEmpty(),
                     qPrintable(where + QStringLiteral(": error box\n") + run->describe()));
            QVERIFY(!run->first(QStringLiteral("attempted")).isEmpty());
            longestClickUs =
                qMax(longestClickUs, run->first(QStringLiteral("click-end")).value(1).toLongLong());
        }
        widestGapMs = qMax(widestGapMs,
                           qAbs(one.first(QStringLiteral("click-begin")).value(1).toLongLong()
                                - two.first(QStringLiteral("click-begin")).value(1).toLongLong()));

        QCOMPARE(reports.size(), 2);
        for (const Report &report : reports) {
            QCOMPARE(report.model, kModel);
            QCOMPARE(report.args, QStringList{copyOf(world)});
        }
        const Lstat st = lstatOf(copyOf(world));
        QVERIFY(st.isRegular);
        QCOMPARE(st.mode, 0555);
        QVERIFY2(contentOf(copyOf(world)) == m_bundle, qPrintable(where));
        QCOMPARE(entriesOf(folderOf(world)), QStringList{kModel + QStringLiteral(".exe")});
        if (QTest::currentTestFailed())
            return;
    }
    qInfo("%s: %d pairs, clicks at most %lld ms apart, longest click %lld us; both started "
          "each time, no error box, copy complete",
          QTest::currentDataTag(), trials, widestGapMs, longestClickUs);
}

VXRTUNE_TEST_MAIN(TestReliabilityLoops)
#include "tst_reliability_loops.moc"
