"""Waiting for a tool that a launcher starts (on a click, a key or --model),
and, when it does not come, what was seen instead: the copies in the tool
folders, the event log's last line, the tools' reports so far, and where
each thread of the launcher's process is (under wine the wine process of
VXRTUNE.exe). Everything is read from files and /proc: no wine program runs,
since one may hang along with the launcher."""

import os
import time

from ..checks import wait_for
from .launcher import event_log, tool_folders
from .processes import describe_threads


def wait_started(session, home, what, probe, timeout=60.0):
    """wait_for(what, probe, timeout) for a start of a tool by a launcher of
    home; when it times out, the failure says what was seen (seen())."""
    return wait_for(what, probe, timeout, interval=0.1, fail=lambda: (
        'timed out after %.1f s waiting for %s; seen then:\n%s' % (timeout, what, seen(session, home))))


def seen(session, home):
    """What a start's waiter can tell, as indented lines: the tool folders of
    home's launchers and their copies (size, mode, age), each launcher's
    event log's last line, the last report of a started tool, and each
    launcher's process and threads."""
    launchers = [launcher for launcher in session.launchers if launcher.home is home]
    folders, logs = [], []
    for launcher in launchers:
        folders += [folder for folder in launcher.tool_folders() if folder not in folders]
        logs += [launcher.event_log()] if launcher.event_log() not in logs else []
    if not launchers:  # the folders of a launcher of the session's kind
        folders, logs = tool_folders(home, session.wine), [event_log(home, session.wine)]
    lines = []
    for folder in folders:
        lines += _copies(folder)
    lines += [_last_line(log) for log in logs]
    reports = home.reports()
    lines.append('  tool reports in %s: %d%s' % (home.report, len(reports),
                                                  ', the last: %s' % reports[-1] if reports else ''))
    if not launchers:
        lines.append('  no launcher of %s' % home.path)
    for launcher in launchers:
        lines += _process(launcher)
    return '\n'.join(lines)


def _copies(folder):
    try:
        names = sorted(os.listdir(folder))
    except OSError as exc:
        return ['  %s: %s' % (folder, exc.strerror)]
    if not names:
        return ['  %s: empty' % folder]
    lines = []
    for name in names:
        path = os.path.join(folder, name)
        try:
            st = os.stat(path)
        except OSError as exc:
            lines.append('  copy %s: %s' % (path, exc.strerror))
            continue
        lines.append('  copy %s: %d bytes, mode %o, written %.1f s before'
                     % (path, st.st_size, st.st_mode & 0o7777, time.time() - st.st_mtime))
    return lines


def _last_line(path):
    try:
        with open(path, 'rb') as f:
            lines = [line for line in f.read().decode('utf-8', 'replace').split('\n') if line.strip()]
    except OSError as exc:
        return '  event log %s: %s' % (path, exc.strerror)
    return '  event log %s, %d lines, the last: %s' % (path, len(lines), lines[-1] if lines else '-')


def _process(launcher):
    command = ' '.join(launcher.proc.args)
    code = launcher.proc.poll()
    if code is not None:
        return ['  launcher %d (%s): ended with exit code %s' % (launcher.pid, command, code)]
    threads = describe_threads(launcher.pid, indent='    ')
    return ['  launcher %d (%s): running, %d threads (tid, state, wchan, system call, '
            'processor time, name):' % (launcher.pid, command, len(threads))] + threads
