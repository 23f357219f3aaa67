"""Finding and ending the processes a session started, and removing its
folder."""

import collections
import os
import shutil
import signal
import subprocess


def _cmdline(pid):
    try:
        with open('/proc/%d/cmdline' % pid, 'rb') as f:
            raw = f.read()
    except OSError:
        return None
    return [a.decode('utf-8', 'replace') for a in raw.split(b'\0')[:-1]]


def process_running(pid):
    """True for a live process (a zombie counts as gone)."""
    try:
        with open('/proc/%d/stat' % pid) as f:
            state = f.read().rsplit(')', 1)[1].split()[0]
    except (OSError, IndexError):
        return False
    return state not in ('Z', 'X')


def command_line(pid):
    return _cmdline(pid) if process_running(pid) else None


Thread = collections.namedtuple('Thread', 'tid name state wchan syscall cpu')


def _read(path):
    with open(path, 'rb') as f:
        return f.read().decode('utf-8', 'replace').strip()


def threads(pid):
    """Where each thread of a process is, from /proc/<pid>/task: its name
    (comm), state (R, S, D, ...), the kernel function it waits in (wchan),
    the system call it is in (a number, "running" or -1) and the processor
    time it has had in seconds. [] for a process that has ended."""
    try:
        tids = sorted(int(t) for t in os.listdir('/proc/%d/task' % pid))
    except OSError:
        return []
    tick = os.sysconf('SC_CLK_TCK')
    found = []
    for tid in tids:
        base = '/proc/%d/task/%d/' % (pid, tid)
        try:
            stat = _read(base + 'stat')
            wchan = _read(base + 'wchan')
        except OSError:
            continue  # ended meanwhile
        try:
            syscall = _read(base + 'syscall').split()[0]
        except (OSError, IndexError):
            syscall = '?'
        name = stat[stat.index('(') + 1:stat.rindex(')')]
        fields = stat[stat.rindex(')') + 2:].split()
        found.append(Thread(tid, name, fields[0], wchan if wchan not in ('', '0') else '-',
                            syscall, (int(fields[11]) + int(fields[12])) / tick))
    return found


def kernel_stack(pid, tid):
    """The kernel's stack of a thread (root only), as its lines."""
    try:
        return _read('/proc/%d/task/%d/stack' % (pid, tid)).splitlines()
    except OSError as exc:
        return ['(%s)' % exc.strerror]


def describe_threads(pid, indent='  '):
    """threads(pid) as lines: "tid state wchan syscall cpu name"."""
    return ['%s%-7d %s  %-24s syscall %-7s cpu %6.2f s  %s'
            % (indent, t.tid, t.state, t.wchan, t.syscall, t.cpu, t.name) for t in threads(pid)]


def _pids():
    return [int(entry) for entry in os.listdir('/proc') if entry.isdigit()]


def programs_under(folder):
    """Live processes whose program lies in folder."""
    found = []
    for pid in _pids():
        args = command_line(pid)
        if args and args[0].startswith(folder + os.sep):
            found.append(pid)
    return found


def kill(pid):
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def marked(marker):
    """Other live processes whose environment holds marker."""
    marker = marker.encode()
    found = []
    for pid in _pids():
        if pid == os.getpid():
            continue
        try:
            with open('/proc/%d/environ' % pid, 'rb') as f:
                environ = f.read()
        except OSError:
            continue
        if marker in environ and process_running(pid):
            found.append(pid)
    return found


def kill_marked(marker):
    """Ends every other live process whose environment holds marker.

    Helpers that daemonise (the accessibility registry, say) leave our
    process groups; they still carry the session's temporary folder in their
    environment, which nothing else on the machine does.
    """
    for pid in marked(marker):
        kill(pid)


def end_group(proc, timeout=5):
    """Ends a process started in a session of its own, with its group."""
    if proc is None:
        return
    if proc.poll() is None:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    try:
        proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        pass


def remove_tree(path):
    """Removes a session's folder, read-only parts included (the extracted
    tools and their folder are read-only)."""
    def make_writable(func, target, _exc):
        os.chmod(os.path.dirname(target), 0o700)
        if os.path.exists(target) and not os.path.isdir(target):
            os.chmod(target, 0o600)
        func(target)
    shutil.rmtree(path, onerror=make_writable)
