"""Many rounds of a click's start and the close, to catch a start that never
comes and a launcher that does not end. Run on demand, not by the regular
checks (tools/windows/stress-start.sh is its entry).

Each round, with the Windows VXRTUNE.exe under wine:
  1. the launcher starts, and its window is painted;
  2. a click on a model (the six in turn), with its tool folders emptied
     before, so that the copy is written anew;
  3. the tool's start, as the demo tool reports it (it ends right after:
     VXR_DEMO_QUIT);
  4. a click on the close button, and the launcher's process ends.
Every --fallback-every-th round Documents refuses writes (the prefix's
documents_refusing()), and the copy goes to the per-user fallback folder.

A round is stuck when the start has not come within --start-timeout s or
the launcher has not ended within --close-timeout s of the close. For a
stuck round LOG/round-NNN/ holds where things were: what the start's wait
saw (session.seen: copies, event log, the launcher's threads), each
process of the prefix with its threads and their kernel stacks, winedbg's
"info threads", and the launcher's output. The launcher is then ended, the
prefix's programs with it, and the next round begins.

Load beside: --hogs N processes that each keep a processor busy, and
--busy-prefix, a second prefix that runs "VXRTUNE.exe --report" over and
over. One X server and one prefix serve the whole run; the prefix's
wineserver and wine's own programs stay up between rounds (keep_server).

    python3 -m tests.system.run_stress [VXRTUNE.exe] [--rounds N] [--hogs N] [--busy-prefix]
                                       [--fallback-every K] [--winedebug CHANNELS] [--env NAME=VALUE]
                                       [--log DIR] [--keep]

--winedebug sets WINEDEBUG for the launcher and the tools it starts: wine's
trace (say +timestamp,+pid,+process) then lies in a stuck round's launcher.log.

A line per round (the seconds to the painted window, the start and the
end), the figures, and the closing line "stress: N rounds, K stuck".
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import threading
import time

from . import facts
from .checks import CheckFailed
from .geometry import CLOSE, button_rect, centre
from .paths import SOURCE
from .scenarios.wine_window import describe
from .session import Session, remove_tree, seen, wait_started
from .session.launcher import tool_folders
from .session.processes import describe_threads, end_group, kernel_stack, kill, marked, threads
from .wine.prefix import WinePrefix


class Round:
    """What one round measured: seconds to the window, the start and the
    end (None where it did not come), and what went wrong."""

    def __init__(self, number, fallback, model):
        self.number, self.fallback, self.model = number, fallback, model
        self.window = self.start = self.close = None
        # 'start', 'close' or 'start and close' (stuck); 'no window', or
        # 'a wine program hung' (one of the run's own: reg, say)
        self.trouble = None

    @property
    def stuck(self):
        return self.trouble in ('start', 'close', 'start and close')

    def line(self, rounds):
        def seconds(value):
            return '%6.1f s' % value if value is not None else '     - '
        return ('round %*d/%d  %-9s %-8s  window %s  start %s  close %s%s'
                % (len(str(rounds)), self.number, rounds,
                   'fallback' if self.fallback else 'documents', self.model,
                   seconds(self.window), seconds(self.start), seconds(self.close),
                   '  STUCK (%s)' % self.trouble if self.stuck else
                   '  FAILED (%s)' % self.trouble if self.trouble else ''))


class Stress:
    def __init__(self, session, args):
        self.s = session
        self.args = args
        self.home = session.new_home('stress')
        self.wine = session.start_wine(self.home, 'win64' if 'PE32+' in describe(args.exe) else 'win32')
        self.wine.keep_server()
        self.rounds = []
        self.launcher_env = {'VXR_DEMO_QUIT': '1'}
        if args.winedebug:
            self.launcher_env['WINEDEBUG'] = args.winedebug
        self.launcher_env.update(setting.split('=', 1) for setting in args.env)

    # -- a round -----------------------------------------------------------

    def run_round(self, number):
        index = (number - 1) % len(facts.MODELS)
        fallback = self.args.fallback_every > 0 and number % self.args.fallback_every == 0
        result = Round(number, fallback, facts.MODELS[index])
        try:
            if fallback:
                with self.wine.documents_refusing():
                    self.play(result, index)
            else:
                self.play(result, index)
        except subprocess.TimeoutExpired as exc:
            # Wine's own programs hang the same way (reg starts conhost).
            result.trouble = result.trouble or 'a wine program hung'
            self.trace(result, '%s; seen then:\n%s' % (exc, seen(self.s, self.home)), 'run-')
            self.restart_prefix()
        self.rounds.append(result)
        print(result.line(self.args.rounds), flush=True)
        with open(os.path.join(self.args.log, 'rounds.tsv'), 'a') as f:
            f.write('\t'.join(str(v) for v in (number, result.model, int(fallback), result.window,
                                                result.start, result.close, result.trouble)) + '\n')
        return result

    def play(self, result, index):
        model = result.model
        for folder in tool_folders(self.home, self.wine):
            if os.path.lexists(folder):
                remove_tree(folder)
        count = len(self.reports(model))
        began = time.monotonic()
        try:
            try:
                launcher = self.s.start_launcher(self.home, lang='en_US.UTF-8',
                                                 timeout=self.args.window_timeout,
                                                 extra_env=self.launcher_env)
                launcher.wait_drawn(timeout=self.args.window_timeout)
            except CheckFailed as exc:
                result.trouble = 'no window'
                self.trace(result, '%s; seen then:\n%s' % (exc, seen(self.s, self.home)))
                return
            result.window = time.monotonic() - began
            clicked = time.monotonic()
            self.s.click(launcher.window, *centre(button_rect(index)))
            self.s.park_pointer()
            try:
                wait_started(self.s, self.home, '%s started' % model,
                             lambda: len(self.reports(model)) > count, timeout=self.args.start_timeout)
                result.start = time.monotonic() - clicked
            except CheckFailed as exc:
                result.trouble = 'start'
                self.trace(result, str(exc))
            closed = time.monotonic()
            self.s.click(launcher.refresh_window(), *centre(CLOSE))
            try:
                launcher.proc.wait(timeout=self.args.close_timeout)
                result.close = time.monotonic() - closed
            except subprocess.TimeoutExpired:
                result.trouble = 'start and close' if result.trouble else 'close'
                self.trace(result, 'still running %.0f s after the click on the close button; '
                           'seen then:\n%s' % (self.args.close_timeout, seen(self.s, self.home)),
                           'close-')
        finally:
            for launcher in self.s.launchers:
                launcher.stop()
            self.s.launchers = []
            if result.trouble:
                self.restart_prefix()

    def restart_prefix(self):
        """Whatever hangs in the prefix goes with its programs; a process
        that wineserver does not know (a child forked on the way to a new
        program, say) goes by its environment."""
        self.wine.restart()
        for pid in self.prefix_processes():
            kill(pid)
        self.wine.keep_server()

    def prefix_processes(self):
        return marked('WINEPREFIX=%s\0' % self.wine.path)

    def reports(self, model):
        return [r for r in self.home.reports() if r.get('model') == model]

    # -- the traces of a stuck round -------------------------------------------

    def trace(self, result, what, prefix=''):
        """Where things were, into LOG/round-NNN/ (prefix: before each file's
        name, for a second look in the same round)."""
        folder = os.path.join(self.args.log, 'round-%03d' % result.number)
        os.makedirs(folder, exist_ok=True)

        def write(name, text):
            with open(os.path.join(folder, prefix + name), 'w', encoding='utf-8') as f:
                f.write(text.rstrip('\n') + '\n')
        write('seen.txt', what)
        lines = []
        for pid in self.prefix_processes():
            try:
                with open('/proc/%d/cmdline' % pid, 'rb') as f:
                    command = f.read().replace(b'\0', b' ').decode('utf-8', 'replace').strip()
                with open('/proc/%d/stat' % pid, 'rb') as f:
                    parent = f.read().rsplit(b')', 1)[1].split()[1].decode()
            except (OSError, IndexError):
                continue
            lines.append('process %d (parent %s): %s' % (pid, parent, command))
            lines += describe_threads(pid)
            for thread in threads(pid):
                lines.append('  kernel stack of %d (%s):' % (thread.tid, thread.name))
                lines += ['    ' + line for line in kernel_stack(pid, thread.tid)]
            lines.append('')
        write('processes.txt', '\n'.join(lines))
        began = time.monotonic()
        try:
            winedbg = self.wine.run('winedbg', '--command', 'info threads',
                                    timeout=self.args.winedbg_timeout).stdout.decode('utf-8', 'replace')
        except subprocess.TimeoutExpired:
            winedbg = '(no answer)'
        write('winedbg.txt', 'winedbg --command "info threads" (%.1f s):\n%s'
              % (time.monotonic() - began, winedbg.replace('\r', '')))
        for launcher in self.s.launchers:
            write('launcher.log', launcher.log())
        print('  traces of round %d in %s' % (result.number, folder), flush=True)

    # -- the figures ----------------------------------------------------------

    def figures(self):
        lines = []
        for name in ('window', 'start', 'close'):
            values = sorted(getattr(r, name) for r in self.rounds if getattr(r, name) is not None)
            if values:
                lines.append('%-6s median %5.1f s, 90th percentile %5.1f s, longest %5.1f s (%d rounds)'
                             % (name, statistics.median(values), values[int(0.9 * (len(values) - 1))],
                                values[-1], len(values)))
        troubles = {}
        for r in self.rounds:
            if r.trouble:
                troubles.setdefault(r.trouble, []).append(r.number)
        for trouble, numbers in sorted(troubles.items()):
            lines.append('%s: rounds %s' % (trouble, ', '.join(map(str, numbers))))
        return lines


class Load:
    """CPU hogs and a busy second prefix beside the rounds, until stop()."""

    def __init__(self, session, args):
        self.hogs = [subprocess.Popen([sys.executable, '-c', 'while True: pass'],
                                      stdin=subprocess.DEVNULL, start_new_session=True)
                     for _ in range(args.hogs)]
        self.stopping = threading.Event()
        self.busy = None
        self.busy_runs = 0
        if args.busy_prefix:
            home = session.new_home('busy')
            self.busy = WinePrefix(os.path.join(session.root, 'busy'), home, session.wine.arch)
            self.busy.use_display(session.display)
            self.busy.prepare()
            self.exe = session.launcher
            self.thread = threading.Thread(target=self.keep_busy, daemon=True)
            self.thread.start()

    def keep_busy(self):
        while not self.stopping.is_set():
            try:
                self.busy.run(self.exe, '--report', timeout=300)
            except subprocess.TimeoutExpired:
                pass
            self.busy_runs += 1

    def stop(self):
        self.stopping.set()
        for hog in self.hogs:
            end_group(hog)
        if self.busy:
            self.busy.restart()
            self.thread.join(timeout=60)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    build = os.environ.get('VXRTUNE_WIN_BUILD', os.path.join(SOURCE, 'build-win'))
    parser.add_argument('exe', nargs='?', default=os.path.join(build, 'VXRTUNE.exe'))
    parser.add_argument('--rounds', type=int, default=50)
    parser.add_argument('--hogs', type=int, default=0, help='processes beside that keep a processor busy')
    parser.add_argument('--busy-prefix', action='store_true',
                        help='a second prefix beside, running VXRTUNE.exe --report over and over')
    parser.add_argument('--fallback-every', type=int, default=5, metavar='K',
                        help='every K-th round with Documents refusing writes (0: never)')
    parser.add_argument('--start-timeout', type=float, default=60.0)
    parser.add_argument('--close-timeout', type=float, default=10.0)
    parser.add_argument('--window-timeout', type=float, default=90.0)
    parser.add_argument('--winedbg-timeout', type=float, default=90.0)
    parser.add_argument('--winedebug', metavar='CHANNELS',
                        help='WINEDEBUG for the launcher and its tools (e.g. +timestamp,+pid,+process); '
                        'their output is in a stuck round\'s launcher.log')
    parser.add_argument('--env', action='append', default=[], metavar='NAME=VALUE',
                        help='more environment for the launcher (again for more), e.g. the wine '
                        'checks\' QT_FORCE_STDERR_LOGGING=1 and QT_LOGGING_RULES=*.debug=true')
    parser.add_argument('--log', default=os.path.join('/tmp', 'vxrtune-stress-%s' % time.strftime('%Y%m%d-%H%M%S')),
                        help='folder for the rounds\' table and the stuck rounds\' traces')
    parser.add_argument('--keep', action='store_true', help='keep the session folder for a look')
    args = parser.parse_args()
    if not os.path.isfile(args.exe):
        print('no executable at %s (run tools/windows/build-windows.sh first)' % args.exe)
        return 2
    args.exe = os.path.realpath(args.exe)
    facts.load_beside(args.exe)
    shutil.rmtree(args.log, ignore_errors=True)
    os.makedirs(args.log)

    began = time.monotonic()
    stress = load = None
    with Session(args.exe, None, None, keep=args.keep) as session:
        try:
            session.start_x()
            stress = Stress(session, args)
            load = Load(session, args)
            print('stress: %s, %s; %d rounds, %d hogs%s, log in %s'
                  % (args.exe, stress.wine.output('--version').strip(), args.rounds, args.hogs,
                     ', a busy prefix' if args.busy_prefix else '', args.log), flush=True)
            for number in range(1, args.rounds + 1):
                stress.run_round(number)
        finally:
            if load:
                load.stop()
            if stress:
                for line in stress.figures():
                    print(line)
                if load and load.busy:
                    print('the busy prefix ran VXRTUNE.exe --report %d times' % load.busy_runs)
                done = stress.rounds
                print('stress: %d rounds, %d stuck (%.0f s; %d without a window)'
                      % (len(done), sum(r.stuck for r in done), time.monotonic() - began,
                         sum(r.trouble == 'no window' for r in done)), flush=True)
    return 1 if stress is None or any(r.trouble for r in stress.rounds) else 0


if __name__ == '__main__':
    sys.exit(main())
