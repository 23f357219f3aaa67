#pragma once

// Runs the click driver (tests/reliability/clickdriver.cpp) as a separate
// launcher process in a private world: its own HOME, XDG folders, settings
// record and Documents folder. As root, the launcher runs as the user
// nobody, so that permission bits stop it as they stop an ordinary user.

#include "privatehome.h"
#include "testfiles.h"
#include "vxrtune_facts.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <signal.h>
#include <unistd.h>

#ifndef VXRTUNE_CLICKDRIVER
#error "VXRTUNE_CLICKDRIVER must name the click driver executable"
#endif

namespace reliability {

constexpr uid_t kNobody = 65534;

// As root: whether the launcher can run as nobody, which needs setpriv and
// a build folder that nobody may enter.
inline bool nobodyCanRunDriver()
{
    static const bool can = [] {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty())
            return false;
        QProcess probe;
        probe.start(setpriv, {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                              QStringLiteral("--clear-groups"), QStringLiteral("test"),
                              QStringLiteral("-x"), QString::fromUtf8(VXRTUNE_CLICKDRIVER)});
        if (!probe.waitForFinished(10000)) {
            probe.kill();
            probe.waitForFinished(1000);
            return false;
        }
        return probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
    }();
    return can;
}

struct Run
{
    bool finished = false; // ended by itself within the bound
    qint64 endedAtMs = 0;  // wall clock when its end was seen
    bool crashed = false;
    int exitCode = -1;
    int signal = 0;
    QList<QStringList> events; // stdout lines split at tabs
    QString errors;            // stderr

    QList<QStringList> eventsNamed(const QString &name) const
    {
        QList<QStringList> found;
        for (const QStringList &event : events) {
            if (!event.isEmpty() && event.first() == name)
                found.append(event);
        }
        return found;
    }
    QStringList first(const QString &name) const
    {
        const QList<QStringList> found = eventsNamed(name);
        return found.isEmpty() ? QStringList() : found.first();
    }
    bool cleanExit() const { return finished && !crashed && exitCode == 0; }
    QString describe() const
    {
        QStringList lines;
        for (const QStringList &event : events)
            lines.append(event.join(QLatin1Char(' ')));
        return QStringLiteral("finished=%1 crashed=%2 exit=%3 signal=%4\nstdout:\n%5\nstderr:\n%6")
            .arg(finished)
            .arg(crashed)
            .arg(exitCode)
            .arg(signal)
            .arg(lines.join(QLatin1Char('\n')), errors.right(4000));
    }
};

// One private world for launcher processes.
class World
{
public:
    World()
    {
        m_unprivileged = ::geteuid() == 0 && nobodyCanRunDriver();
        PrivateHome::makeFolders(path());
        handOver();
    }

    ~World()
    {
        // Whatever the launcher left, write-protected folders included.
        reopenFolders(path());
    }

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString documents() const { return path() + QStringLiteral("/Documents"); }
    QString configFolder() const
    {
        return path() + QStringLiteral("/.config/" VXRTUNE_SETTINGS_ORGANISATION);
    }
    QString settingsFile() const
    {
        return configFolder() + QStringLiteral("/" VXRTUNE_SETTINGS_APPLICATION ".conf");
    }
    // Each launcher run can have its own report file, so that a tool that
    // reports late is never counted for the next run.
    QString reportPath(const QString &name = QStringLiteral("started")) const
    {
        return path() + QLatin1Char('/') + name + QStringLiteral(".jsonl");
    }
    // Whether permission bits stop the launcher.
    bool unprivileged() const { return m_unprivileged || ::geteuid() != 0; }

    // Gives every entry of the world to the user the launcher runs as; call
    // after creating files and before narrowing permissions.
    void handOver() const
    {
        if (!m_unprivileged)
            return;
        const QByteArray top = QFile::encodeName(path());
        ::lchown(top.constData(), kNobody, kNobody);
        QDirIterator it(path(),
                        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            ::lchown(QFile::encodeName(it.next()).constData(), kNobody, kNobody);
    }

    void setDocumentsDir(const QByteArray &value) const
    {
        writeFile(path() + QStringLiteral("/.config/user-dirs.dirs"),
                  "XDG_DOCUMENTS_DIR=\"" + value + "\"\n");
        handOver();
    }

    QList<Report> reports(const QString &name = QStringLiteral("started")) const
    {
        return readReports(reportPath(name));
    }

    // The tools report once they are up, which can be after the launcher
    // has ended: waits, bounded, until count reports are there.
    QList<Report> waitForReports(int count, const QString &name = QStringLiteral("started"),
                                 int boundMs = 15000) const
    {
        QElapsedTimer waited;
        waited.start();
        QList<Report> found = reports(name);
        while (found.size() < count && !waited.hasExpired(boundMs)) {
            ::usleep(20000);
            found = reports(name);
        }
        return found;
    }

    QProcessEnvironment environment(const QByteArray &locale, const QString &reportName) const
    {
        QProcessEnvironment env = PrivateHome::environment(path());
        env.remove(QStringLiteral("XDG_CONFIG_DIRS"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(locale));
        env.insert(QStringLiteral("LANG"), QString::fromLatin1(locale));
        env.insert(QStringLiteral("VXR_DEMO_REPORT"), reportPath(reportName));
        env.insert(QStringLiteral("VXR_DEMO_QUIT"), QStringLiteral("1"));
        return env;
    }

    // Starts a launcher without waiting for it.
    void start(QProcess &process, const QStringList &args, const QByteArray &locale = "C.UTF-8",
               const QString &reportName = QStringLiteral("started")) const
    {
        process.setProcessEnvironment(environment(locale, reportName));
        process.setWorkingDirectory(path());
        // VXRTUNE_DRIVER_WRAPPER runs the launcher under a tool such as valgrind.
        QStringList command = QString::fromLocal8Bit(qgetenv("VXRTUNE_DRIVER_WRAPPER"))
                                  .split(QLatin1Char(' '), Qt::SkipEmptyParts);
        command.append(QString::fromUtf8(VXRTUNE_CLICKDRIVER));
        command.append(args);
        if (m_unprivileged) {
            command = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                  QStringLiteral("--clear-groups")}
                      + command;
            process.start(QStandardPaths::findExecutable(QStringLiteral("setpriv")), command);
        } else {
            process.start(command.takeFirst(), command);
        }
    }

    // Collects what a started launcher said; kills it when it has not ended
    // within the bound.
    static Run finish(QProcess &process, int boundMs)
    {
        Run run;
        run.finished = process.waitForFinished(boundMs);
        run.endedAtMs = QDateTime::currentMSecsSinceEpoch();
        if (!run.finished) {
            process.kill();
            process.waitForFinished(5000);
        }
        run.crashed = process.exitStatus() == QProcess::CrashExit;
        run.exitCode = process.exitCode();
        const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
        for (const QByteArray &line : lines) {
            if (!line.isEmpty())
                run.events.append(QString::fromUtf8(line).split(QLatin1Char('\t')));
        }
        run.errors = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    Run run(const QStringList &args, const QByteArray &locale = "C.UTF-8", int boundMs = 30000,
            const QString &reportName = QStringLiteral("started")) const
    {
        QProcess process;
        start(process, args, locale, reportName);
        if (!process.waitForStarted(10000)) {
            Run run;
            run.errors = process.errorString();
            return run;
        }
        return finish(process, boundMs);
    }

private:
    QTemporaryDir m_dir;
    bool m_unprivileged = false;
};

// Ends tools that were started and have not ended by themselves (they quit
// at once; this is only the guard against a stray process).
inline void endTools(const QList<Report> &reports)
{
    for (const Report &report : reports) {
        if (report.pid <= 1)
            continue;
        QElapsedTimer waited;
        waited.start();
        while (!processGone(report.pid) && !waited.hasExpired(3000))
            ::usleep(10000);
        if (!processGone(report.pid)) {
            const QByteArray stat = contentOf(QStringLiteral("/proc/%1/stat").arg(report.pid));
            if (stat.contains("(TR") || stat.contains("(MXR"))
                ::kill(pid_t(report.pid), SIGKILL);
        }
    }
}

} // namespace reliability
