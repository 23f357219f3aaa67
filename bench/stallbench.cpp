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
//
// One line per figure: name median min max count, in milliseconds.
//
// Usage: vxrtune_stallbench [--reps N] [--model NAME] [--work DIR]

#include "benchutil.h"
#include "gui/mainwindow.h"
#include "core/install/toolinstaller.h"
#include "widgetdriving.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLockFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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
    QElapsedTimer clock;
    qint64 last = 0;
    double worst = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, (now - last) / 1e6 - kProbeMs);
        last = now;
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, [] { fail(QStringLiteral("timed out")); });
    QTimer::singleShot(0, &loop, [&] {
        clock.start();
        probe.start(kProbeMs);
        start();
    });
    loop.exec();
    return worst;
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

    missing.print("click_missing_stall");
    locked.print("click_locked_stall");
    equal.print("click_equal_stall");
    idle.print("idle_stall");
    return 0;
}
