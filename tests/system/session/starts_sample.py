"""What a start's wait says when the start does not come (starts.seen), on a
small stand-in: a home with a copy and an event log, and a "launcher" that
is a Python process with a thread blocked reading a pipe, named with a
parenthesis and a blank as a thread name may be. The message must name the
copy with its size, the log's last line, and that thread with its state,
wait channel and name; for a launcher that has ended, its exit code.
Exit 0 when all pass.

    python3 -B -m tests.system.session.starts_sample
"""

import os
import sys
import tempfile
import types

from ..checks import CheckFailed, wait_for
from ..verdicts import Reporter
from .home import Home
from .launcher import Launcher
from .processes import remove_tree, threads
from .starts import wait_started

# The stand-in launcher: a thread that names itself and blocks in a read.
BLOCKED = '''
import os, threading, time
r, w = os.pipe()
def reader():
    with open('/proc/self/task/%d/comm' % threading.get_native_id(), 'w') as f:
        f.write('start) queue')
    os.read(r, 1)
threading.Thread(target=reader).start()
time.sleep(60)
'''
LAST_LINE = '{"model":"TR310AMP","files":{"result":"written"}}'


def stand_in(root):
    """A session-like object with one home: a copy, an event log, no report."""
    session = types.SimpleNamespace(wine=None, launchers=[],
                                    launcher_env=lambda home, lang, under_wine: dict(os.environ))
    home = Home(root, 'home')
    os.makedirs(home.tool_folder)
    with open(home.tool_path('TR310AMP'), 'wb') as f:
        f.write(b'\0' * 4321)
    os.makedirs(home.log_folder)
    with open(home.event_log, 'w') as f:
        f.write('{"model":"TR310AMP"}\n' + LAST_LINE + '\n')
    return session, home


def failure(session, home):
    try:
        wait_started(session, home, 'TR310AMP started', home.reports, timeout=0.2)
    except CheckFailed as exc:
        return str(exc)
    raise CheckFailed('the wait did not fail')


def expect(message, *parts):
    for part in parts:
        if part not in message:
            raise CheckFailed('%r not in the message:\n%s' % (part, message))


def main():
    report = Reporter()
    root = tempfile.mkdtemp(prefix='vxr-starts-')
    try:
        session, home = stand_in(root)
        launcher = Launcher(session, home, 'C.UTF-8', program=sys.executable, args=['-c', BLOCKED])
        wait_for('the stand-in\'s thread blocked', lambda: any(
            t.name == 'start) queue' and t.state == 'S' for t in threads(launcher.pid)), timeout=10)

        def running():
            message = failure(session, home)
            report.info('the message:\n' + message)
            expect(message, 'timed out after 0.2 s waiting for TR310AMP started',
                   'copy %s: 4321 bytes' % home.tool_path('TR310AMP'),
                   '%s: No such file or directory' % home.fallback_folder,
                   'the last: ' + LAST_LINE, 'tool reports in %s: 0' % home.report,
                   'launcher %d (' % launcher.pid, 'running, 2 threads')
            blocked = [line for line in message.splitlines() if line.endswith('start) queue')]
            if not blocked or ' S ' not in blocked[0] or 'pipe' not in blocked[0]:
                raise CheckFailed('the blocked thread is not shown waiting on its pipe: %s' % blocked)

        def ended():
            launcher.stop()
            expect(failure(session, home), 'launcher %d (' % launcher.pid, 'ended with exit code -9')

        def without_launcher():
            session.launchers = []
            expect(failure(session, home), 'no launcher of %s' % home.path,
                   'copy %s: 4321 bytes' % home.tool_path('TR310AMP'))
        report.run('a running launcher: copy, log line, reports, threads with state, wait and name',
                   running)
        report.run('an ended launcher: its exit code', ended)
        report.run('no launcher for the home: the home\'s own folders', without_launcher)
        launcher.stop()
    finally:
        remove_tree(root)
    return report.summary('starts')


if __name__ == '__main__':
    sys.exit(main())
