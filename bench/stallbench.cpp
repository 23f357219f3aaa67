// Measures how long the window's event loop stalls while a click's file work
// runs: a probe timer ticks every few milliseconds on the window's thread,
// and its worst lateness from the click until the model's start has run is
// the longest the window could not repaint or take input.
//
//   click_missing_stall  the copy is missing: the folder step, the copy of
//                        the full-size tool with its sync, the start
//   click_locked_stall   the same while another launcher holds the lock for
//                        2 s (a thread of this process plays it)
//   click_equal_stall    a click whose copy is up to date: the digest of the
//                        copy, no write, and the start
//   idle_stall           the same probe over a quiet stretch, no click: the
//                        floor of this machine and load
//   box_big_stall        a click whose start fails: the box gathers its
//                        report with eleven 1 GB files (holes) at the other
//                        copies' places; from the box's showing until the
//                        report is in its details
//   box_copies_stall     the same with the bundled tools at those places,
//                        each of which the report digests
//   box_big_ms, box_copies_ms
//                        how long those reports took to come
//
// One line per figure: name median min max count, in milliseconds.
//
// Usage: vxrtune_stallbench [--reps N] [--model NAME] [--work DIR]

#include "benchutil.h"
#include "core/install/toolinstaller.h"
#include "core/system/systemerror.h"
#include "gui/mainwindow.h"
#include "gui/reportdetails.h"
#include "stallprobe.h"
#include "testfiles.h"
#include "widgetdriving.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLockFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace {

constexpr int kProbeMs = 2;
constexpr int kLockHeldMs = 2000;

using bench::fail;
using bench::Series;

// Runs the event loop until done() holds, with the probe ticking; returns
// the probe's worst lateness in milliseconds. start() runs from the loop.
template<typename Start, typename Done>
double worstLateness(Start start, Done done, int timeoutMs)
{
    QEventLoop loop;
    StallProbe probe(kProbeMs);
    probe.onTick = [&] {
        if (done())
            loop.quit();
    };
    QTimer::singleShot(timeoutMs, &loop, [] { fail(QStringLiteral("timed out")); });
    QTimer::singleShot(0, &loop, [&] {
        probe.start();
        start();
    });
    loop.exec();
    return probe.worstMs();
}

// Calls onShow when a message box is about to show.
class BoxShowWatch : public QObject
{
public:
    explicit BoxShowWatch(std::function<void()> onShow)
        : m_onShow(std::move(onShow))
    {
        qApp->installEventFilter(this);
    }
    ~BoxShowWatch() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QMessageBox *>(watched))
            m_onShow();
        return false;
    }

private:
    std::function<void()> m_onShow;
};

// What one failed click's box costs the window while it gathers its report.
struct Gathering
{
    double stallMs = 0; // the probe's worst lateness from the box's showing to its report
    double tookMs = 0;  // from the box's showing until the report was in its details
};

// Clicks the button of a model whose start is refused: the box shows and
// gathers its report; once the report is in its details, the box is closed.
// The probe measures from the box's showing: what the window does before it
// (the click, the box's own making) is not the gathering's.
Gathering boxRound(QPushButton *button)
{
    QEventLoop loop;
    StallProbe probe(kProbeMs);
    QElapsedTimer since;
    bool shown = false;
    Gathering gathering;
    bool filled = false;
    BoxShowWatch watch([&] {
        shown = true;
        since.start();
        probe.start();
    });
    probe.onTick = [&] {
        const QList<QMessageBox *> boxes = visibleMessageBoxes();
        if (filled) {
            if (boxes.isEmpty())
                loop.quit();
            return;
        }
        if (!shown || boxes.isEmpty()
            || boxes.first()->detailedText() == ReportDetails::pendingText())
            return;
        filled = true;
        gathering = {probe.worstMs(), since.nsecsElapsed() / 1e6};
        pressOk(boxes.first());
    };
    QTimer::singleShot(60000, &loop, [] { fail(QStringLiteral("no report in the box")); });
    QTimer::singleShot(0, &loop, [&] {
        probe.start();
        button->click();
    });
    loop.exec();
    return gathering;
}

} // namespace

int main(int argc, char *argv[])
{
    bench::g_program = "vxrtune_stallbench";
    const bench::Options options = bench::parseOptions(argc, argv);
    const QString &model = options.model;
    const int reps = options.reps;
    const auto home = bench::privateHome(options);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "default.debug=false");
    // The started tools end at once.
    qputenv("VXR_DEMO_QUIT", "1");
    QApplication app(argc, argv);

    MainWindow window;
    window.show();
    QPushButton *button = modelButton(&window, model);
    auto *label = window.findChild<QLabel *>(QStringLiteral("label_waiting"));
    if (!button || !label)
        fail(QStringLiteral("no button ") + model);
    const QString folder = ToolInstaller::extractionFolder();
    const QString exePath = ToolInstaller::targetPath(folder, model);

    // One click from the loop, until its start has run and the label went.
    bool clicked = false;
    const auto click = [&] {
        clicked = true;
        button->click();
    };
    const auto started = [&] { return clicked && label->isHidden(); };
    const auto clickOnce = [&] {
        clicked = false;
        return worstLateness(click, started, 60000);
    };

    // Untimed warm-up: the folder, the executable's pages, the first start.
    clickOnce();
    if (!QFileInfo(exePath).isFile())
        fail(QStringLiteral("the warm-up click wrote no copy"));

    Series missing, locked, equal, idle;
    for (int rep = 0; rep < reps; ++rep) {
        bench::removeFile(exePath);
        missing.add(clickOnce());

        bench::removeFile(exePath);
        {
            QLockFile other(folder + QStringLiteral(".vxrtune.lock"));
            if (!other.tryLock(0))
                fail(QStringLiteral("cannot take the lock"));
            // Another launcher: lets go after 2 s, from its own thread.
            std::thread holder([&other] {
                std::this_thread::sleep_for(std::chrono::milliseconds(kLockHeldMs));
                other.unlock();
            });
            locked.add(clickOnce());
            holder.join();
        }
        if (!QFileInfo(exePath).isFile())
            fail(QStringLiteral("the click after the lock wrote no copy"));

        equal.add(clickOnce());

        QElapsedTimer quiet;
        idle.add(
            worstLateness([&] { quiet.start(); }, [&] { return quiet.hasExpired(500); }, 60000));
    }

    // The box of a failed start while it gathers its report. The model's
    // own copy is up to date from the rounds above; its start is refused.
    const QStringList places = otherCopyPlaces(model);
    if (!QDir().mkpath(ToolInstaller::fallbackFolder()))
        fail(QStringLiteral("cannot make the fallback folder"));
    const auto lay = [&](bool big) {
        for (const QString &place : places) {
            bench::removeFile(place);
            const QString other = QFileInfo(place).completeBaseName();
            if (!(big ? writeSparse(place, qint64(1) << 30)
                      : writeFile(place, bundleContent(other))))
                fail(QStringLiteral("cannot write ") + place);
        }
    };
    SystemSteps::setRefusal([](SystemError::Step step, const QString &) {
        return step == SystemError::Step::Start ? EACCES : 0;
    });
    Series bigStall, bigMs, copiesStall, copiesMs;
    lay(true);
    boxRound(button); // untimed: the first box's fonts and styles
    for (int rep = 0; rep < reps; ++rep) {
        lay(true);
        const Gathering big = boxRound(button);
        bigStall.add(big.stallMs);
        bigMs.add(big.tookMs);
        lay(false);
        const Gathering copies = boxRound(button);
        copiesStall.add(copies.stallMs);
        copiesMs.add(copies.tookMs);
    }
    SystemSteps::setRefusal(nullptr);
    for (const QString &place : places)
        bench::removeFile(place);

    missing.print("click_missing_stall");
    locked.print("click_locked_stall");
    equal.print("click_equal_stall");
    idle.print("idle_stall");
    bigStall.print("box_big_stall");
    copiesStall.print("box_copies_stall");
    bigMs.print("box_big_ms");
    copiesMs.print("box_copies_ms");
    return 0;
}
