// A launcher driven from outside: builds the main window exactly as main()
// does, then clicks a model button or toggles the language on request, and
// says on stdout what it saw. Tests start it as a separate process so that
// they can kill it, run two at once, or run it as another user.
//
//   vxrtune_clickdriver [--click MODEL] [--click-at EPOCH_MS] [--kill-after-us N]
//                       [--toggle]... [--linger-ms N] [--deadline-ms N]
//                       [--hold-start] [--close-after-ms N] [--close-on-box]
//
// --hold-start makes every start of a tool wait for good, as a system that
// never answers the creation of a process would; --close-after-ms presses
// the close button that long after the click, --close-on-box once a box has
// shown and been closed. The driver ends as the launcher does (closeDown).
//
// Lines written, one per event, fields separated by tabs:
//   ready   g_Lang  current-language  waiting-label-text
//   click-begin  wall-clock-milliseconds
//   click-end  microseconds from the click until its file work was reported done
//   box     title  text          (a message box was shown; it is closed at once)
//   attempted                    (the deferred start has run: the waiting label went)
//   kill    open-extraction-files  (just before a requested kill; comma-separated)
//   toggled g_Lang  current-language  waiting-label-text   (once per --toggle)
//   close   wall-clock-milliseconds   (just before the close button is pressed)
//   exit
// Exit code 0 after a normal end, 2 for bad arguments or a missing button,
// 3 when the deadline passed before the work was done.

#include "core/app/constants.h"
#include "core/launch/installqueue.h"
#include "core/system/systemerror.h"
#include "gui/mainwindow.h"
#include "gui/screenscale.h"
#include "core/language/setlanguage.h"
#include "core/language/settingsrecord.h"
#include "widgetdriving.h"
#include "gui/windowplacement.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

namespace {

struct Options
{
    QString model;
    qint64 clickAtEpochMs = 0;
    qint64 killAfterUs = -1;
    int toggles = 0;
    int lingerMs = 0;
    // Longer than any wait of the launcher's own (the lock's 20 s), so that
    // a launcher giving up on a lock shows in what it leaves, not here.
    int deadlineMs = 45000;
    bool holdStart = false;
    int closeAfterMs = -1;
    bool closeOnBox = false;
};

void say(const QStringList &fields)
{
    const QByteArray line = fields.join(QLatin1Char('\t')).toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

bool parse(const QStringList &args, Options &options)
{
    for (int i = 1; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        const bool hasValue = i + 1 < args.size();
        bool ok = true;
        if (arg == QLatin1String("--click") && hasValue)
            options.model = args.at(++i);
        else if (arg == QLatin1String("--click-at") && hasValue)
            options.clickAtEpochMs = args.at(++i).toLongLong(&ok);
        else if (arg == QLatin1String("--kill-after-us") && hasValue)
            options.killAfterUs = args.at(++i).toLongLong(&ok);
        else if (arg == QLatin1String("--toggle"))
            ++options.toggles;
        else if (arg == QLatin1String("--linger-ms") && hasValue)
            options.lingerMs = args.at(++i).toInt(&ok);
        else if (arg == QLatin1String("--deadline-ms") && hasValue)
            options.deadlineMs = args.at(++i).toInt(&ok);
        else if (arg == QLatin1String("--hold-start"))
            options.holdStart = true;
        else if (arg == QLatin1String("--close-after-ms") && hasValue)
            options.closeAfterMs = args.at(++i).toInt(&ok);
        else if (arg == QLatin1String("--close-on-box"))
            options.closeOnBox = true;
        else
            return false;
        if (!ok)
            return false;
    }
    return true;
}

QStringList languageFields(MainWindow &window)
{
    const auto *label = window.findChild<QLabel *>(QStringLiteral("label_waiting"));
    return {QString::number(g_Lang), QString::number(SetLanguage::instance()->currentLanguage()),
            label ? label->text() : QString()};
}

// Closes every message box as soon as it shows, after saying what it said;
// true when there was one.
bool closeBoxes()
{
    const QList<QMessageBox *> boxes = visibleMessageBoxes();
    for (QMessageBox *box : boxes) {
        say({QStringLiteral("box"), box->windowTitle(), box->text()});
        pressOk(box);
    }
    return !boxes.isEmpty();
}

void pressClose(MainWindow &window)
{
    say({QStringLiteral("close"), QString::number(QDateTime::currentMSecsSinceEpoch())});
    if (auto *close = window.findChild<QPushButton *>(QStringLiteral("QBtn_Close")))
        close->click();
}

// Names the files in the extraction folder that the process has open: the
// copy being written shows as an unnamed file ("#inode (deleted)") or as
// its temporary name, a copy being digested under its own name.
std::string openExtractionFiles()
{
    std::string found;
    DIR *fds = ::opendir("/proc/self/fd");
    if (!fds)
        return found;
    while (const dirent *entry = ::readdir(fds)) {
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        char target[4096];
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0)
            continue;
        target[n] = '\0';
        if (const char *name = std::strstr(target, "/VXR_APP/")) {
            found += found.empty() ? "" : ",";
            found += name + 9;
        }
    }
    ::closedir(fds);
    return found;
}

// A kill from inside, timed from the start of the click: a thread sleeps
// and then sends SIGKILL, which ends the process as abruptly as any outside
// kill but lands with the precision the copy of one tool needs. Just before,
// it says which extraction files were open at that moment.
void armKill(qint64 afterUs)
{
    std::thread([afterUs] {
        std::this_thread::sleep_for(std::chrono::microseconds(afterUs));
        const std::string line = "kill\t" + openExtractionFiles() + "\n";
        // stdout's buffer belongs to the other thread; write around it.
        [[maybe_unused]] const ssize_t written = ::write(1, line.data(), line.size());
        ::kill(::getpid(), SIGKILL);
    }).detach();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Options options;
    if (!parse(app.arguments(), options)) {
        std::fprintf(stderr, "bad arguments\n");
        return 2;
    }

    if (options.holdStart) {
        SystemSteps::setRefusal([](SystemError::Step step, const QString &) {
            while (step == SystemError::Step::Start)
                std::this_thread::sleep_for(std::chrono::hours(1));
            return 0;
        });
    }

    SettingsRecord settings;
    SetLanguage::instance()->applyStartup(settings);
    MainWindow window;
    ScreenScale::fitScreens(window.size());
    new WindowPlacement(&window);
    window.show();
    say(QStringList{QStringLiteral("ready")} + languageFields(window));

    QPushButton *button = nullptr;
    if (!options.model.isEmpty()) {
        button = modelButton(&window, options.model);
        if (!button) {
            std::fprintf(stderr, "no button %s\n", qPrintable(options.model));
            return 2;
        }
    }
    auto *label = window.findChild<QLabel *>(QStringLiteral("label_waiting"));

    int exitCode = 0;
    QTimer boxPoll;
    boxPoll.setTimerType(Qt::PreciseTimer);
    QObject::connect(&boxPoll, &QTimer::timeout, [&] {
        if (closeBoxes() && options.closeOnBox)
            pressClose(window);
    });
    boxPoll.start(10);

    // Done when every requested step has happened, then after the linger.
    bool clicked = button == nullptr;
    bool attempted = button == nullptr;
    auto finishWhenDone = [&] {
        if (!clicked || !attempted)
            return;
        QTimer::singleShot(options.lingerMs, &app, [] {
            say({QStringLiteral("exit")});
            QCoreApplication::exit(0);
        });
    };

    QTimer startWatch;
    QObject::connect(&startWatch, &QTimer::timeout, [&] {
        if (label && label->isHidden()) {
            startWatch.stop();
            attempted = true;
            say({QStringLiteral("attempted")});
            finishWhenDone();
        }
    });

    // The click hands its file work to a worker thread; it ends when the
    // work is reported back.
    QElapsedTimer spent;
    if (auto *installs = window.findChild<InstallQueue *>()) {
        QObject::connect(installs, &InstallQueue::finished, [&] {
            say({QStringLiteral("click-end"), QString::number(spent.nsecsElapsed() / 1000)});
        });
    }

    auto click = [&] {
        say({QStringLiteral("click-begin"), QString::number(QDateTime::currentMSecsSinceEpoch())});
        if (options.killAfterUs >= 0)
            armKill(options.killAfterUs);
        spent.start();
        button->click();
        clicked = true;
        startWatch.start(5);
        if (options.closeAfterMs >= 0)
            QTimer::singleShot(options.closeAfterMs, &window, [&] { pressClose(window); });
    };

    auto act = [&] {
        for (int i = 0; i < options.toggles; ++i) {
            QMetaObject::invokeMethod(&window, "On_Open_Language_Dlg");
            say(QStringList{QStringLiteral("toggled")} + languageFields(window));
        }
        if (!button) {
            finishWhenDone();
            return;
        }
        const qint64 wait = options.clickAtEpochMs - QDateTime::currentMSecsSinceEpoch();
        if (wait <= 0) {
            click();
            return;
        }
        // Two launchers clicking together: a coarse timer, then a short spin
        // onto the agreed millisecond.
        QTimer::singleShot(int(qMax<qint64>(0, wait - 20)), Qt::PreciseTimer, &app, [&] {
            while (QDateTime::currentMSecsSinceEpoch() < options.clickAtEpochMs)
                std::this_thread::yield();
            click();
        });
    };
    QTimer::singleShot(0, &app, act);

    QTimer::singleShot(options.deadlineMs, &app, [&] {
        say({QStringLiteral("deadline")});
        exitCode = 3;
        QCoreApplication::exit(3);
    });

    const int result = app.exec();
    return window.closeDown(exitCode ? exitCode : result);
}
