#include "core/launch/toolstarter.h"

#include <QDir>
#include <QFile>

#ifdef Q_OS_WIN
#include <qt_windows.h>

#include <string>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

ToolStarter::Started refused(const SystemError &error)
{
    ToolStarter::Started started;
    started.error = error;
    return started;
}

ToolStarter::Started refused(int code)
{
    return refused(SystemError{SystemError::Step::Start, code, SystemError::kNative});
}

#ifdef Q_OS_WIN
struct WindowSearch
{
    DWORD pid;
    bool found;
};

// A visible top-level window, owned by no other, of the searched process.
BOOL CALLBACK findShownWindow(HWND window, LPARAM data)
{
    auto *search = reinterpret_cast<WindowSearch *>(data);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner == search->pid && ::IsWindowVisible(window) && !::GetWindow(window, GW_OWNER)) {
        search->found = true;
        return FALSE;
    }
    return TRUE;
}
#else
// What the processes between the launcher and the tool report through the
// pipe; each report is written whole (far below PIPE_BUF).
struct Report
{
    enum Kind : int { Pid, Errno } kind;
    int value;
};

void report(int fd, Report::Kind kind, int value)
{
    const Report r{kind, value};
    while (::write(fd, &r, sizeof r) < 0 && errno == EINTR) {
    }
}
#endif

} // namespace

ToolStarter::Started ToolStarter::start(const QString &program)
{
    if (const SystemError refusal = SystemSteps::refusal(SystemError::Step::Start, program);
        refusal.isSet())
        return refused(refusal);
#ifdef Q_OS_WIN
    // CreateProcess itself, rather than the toolkit's detached start, for
    // its error code: antivirus, policy and a damaged file each have one.
    // The command line as the toolkit's detached start forms it, so that a
    // tool reads the same argument as ever: the program in native form, the
    // argument as given (forward slashes), each quoted when it holds a blank.
    // A Windows path holds no quotation mark, so quoting is all it needs.
    const auto quoted = [](const QString &text) -> QString {
        return text.contains(QLatin1Char(' ')) || text.contains(QLatin1Char('\t'))
                   ? QLatin1Char('"') + text + QLatin1Char('"')
                   : text;
    };
    const QString native = QDir::toNativeSeparators(program);
    std::wstring commandLine =
        QString(quoted(native) + QLatin1Char(' ') + quoted(program)).toStdWString();
    const std::wstring application = native.toStdWString();
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessW(application.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &startup, &process))
        return refused(SystemError::lastCode());
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    Started started;
    started.ok = true;
    started.pid = qint64(process.dwProcessId);
    return started;
#else
    // The tool is started from a child that ends at once, so that it belongs
    // to init and not to the launcher (no zombie, no shared session). Both
    // report through a pipe that closes on a successful exec: the tool's id,
    // or the errno of a refused start. Everything the children use is made
    // before the fork: between fork and exec only async-signal-safe calls.
    QByteArray path = QFile::encodeName(program);
    char *argv[] = {path.data(), path.data(), nullptr};
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return refused(errno);
    const pid_t middle = ::fork();
    if (middle < 0) {
        const int code = errno;
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return refused(code);
    }
    if (middle == 0) {
        ::setsid();
        const pid_t tool = ::fork();
        if (tool == 0) {
            // The launcher's ignored SIGPIPE would otherwise pass to the tool.
            struct sigaction dfl = {};
            dfl.sa_handler = SIG_DFL;
            ::sigaction(SIGPIPE, &dfl, nullptr);
            ::execv(argv[0], argv);
            report(pipeFds[1], Report::Errno, errno);
            ::_exit(127);
        }
        if (tool < 0)
            report(pipeFds[1], Report::Errno, errno);
        else
            report(pipeFds[1], Report::Pid, int(tool));
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    Started started;
    int code = 0;
    Report r;
    for (;;) {
        const ssize_t n = ::read(pipeFds[0], &r, sizeof r);
        if (n < 0 && errno == EINTR)
            continue;
        if (n != ssize_t(sizeof r))
            break;
        if (r.kind == Report::Pid)
            started.pid = r.value;
        else
            code = r.value;
    }
    ::close(pipeFds[0]);
    while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (code != 0 || started.pid == 0)
        return refused(code != 0 ? code : ECHILD);
    started.ok = true;
    return started;
#endif
}

bool ToolStarter::hasWindow(qint64 pid)
{
#ifdef Q_OS_WIN
    WindowSearch search{DWORD(pid), false};
    ::EnumWindows(findShownWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
#else
    Q_UNUSED(pid)
    return false;
#endif
}

bool ToolStarter::hasEnded(qint64 pid)
{
    if (pid <= 1)
        return true;
#ifdef Q_OS_WIN
    HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    if (!process)
        return ::GetLastError() == ERROR_INVALID_PARAMETER; // no such process
    const bool ended = ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    ::CloseHandle(process);
    return ended;
#else
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return true;
    // The tool belongs to init, or to whatever collects orphans here, which
    // may leave an ended one unreaped for a while: its state says it ended.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const int close = line.lastIndexOf(')');
    return close >= 0 && line.mid(close + 2, 1) == "Z";
#endif
}
