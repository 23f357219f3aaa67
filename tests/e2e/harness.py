"""Process plumbing for the end-to-end checks: a private X server, throw-away
home folders, the launcher under test and the tools it starts.

Every process started here is tracked and killed by close(), which the
suite calls from a finally block; tools that the launcher starts detached
are found again by their command line, which always lies in our temporary
folder.
"""

import json
import os
import pickle
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

import a11y
import facts
import pixels
from wine import PreparedPrefix, WinePrefix
from geometry import POINTER_PARK, SCREEN, TITLE
from xsession import XSession


class CheckFailed(AssertionError):
    pass


def wait_for(what, probe, timeout=10.0, interval=0.05, fail=None):
    """Polls probe() until it returns something truthy; fails after timeout,
    with the message fail() gives when there is one."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        last = probe()
        if last:
            return last
        if time.monotonic() >= deadline:
            raise CheckFailed(fail() if fail else
                              'timed out after %.1f s waiting for %s' % (timeout, what))
        time.sleep(interval)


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


class Reporter:
    """One line a check, "PASS name  1.2 s" or "FAIL name  1.2 s: why", and
    a closing "<word>: N passed, N failed". A check that raises anything
    fails alone; the launchers' output is shown with its failure. With
    end=False the session's processes outlive the check, for a scenario whose
    steps share one running launcher."""

    def __init__(self):
        self.passed = []
        self.failed = []

    def run(self, name, check, session=None, end=True):
        began = time.monotonic()
        try:
            check()
            self.passed.append(name)
            print('PASS %-40s %5.1f s' % (name, time.monotonic() - began), flush=True)
        except Exception as exc:  # a broken check must not stop the others
            self.failed.append(name)
            print('FAIL %-40s %5.1f s: %s' % (name, time.monotonic() - began, exc), flush=True)
            if not isinstance(exc, CheckFailed):
                traceback.print_exc()
            for launcher in session.launchers if session else []:
                log = launcher.log().strip()
                if log:
                    print('  launcher output:\n    ' + log[-3000:].replace('\n', '\n    '))
        finally:
            if session and end:
                session.end_processes()

    def verdict(self, ok, name):
        """A check whose outcome is already known (a file read, a header)."""
        def decided():
            if not ok:
                raise CheckFailed('not so')
        self.run(name, decided)

    @staticmethod
    def info(text):
        print('INFO ' + text, flush=True)

    def summary(self, word):
        print('%s: %d passed, %d failed' % (word, len(self.passed), len(self.failed)), flush=True)
        return 1 if self.failed else 0


def lanes():
    """How many scenarios run at once: VXRTUNE_WINE_LANES, else 2 (the
    machine's two cores; mostly the scenarios wait for wine)."""
    return max(1, int(os.environ.get('VXRTUNE_WINE_LANES', '2')))


def alongside(report, here, there):
    """Runs here() and, at the same time, there(reporter) in a forked child:
    two scenarios that share nothing (each with its own X server, home and
    prefix). The child's lines are kept and printed, all together, once
    here() is done; its verdicts then count in report. Returns what there()
    returned (it must pickle). With one lane (lanes()) the two run one after
    the other."""
    if lanes() < 2:
        here()
        return there(report)
    PreparedPrefix.share()  # one prepared prefix for both
    began = time.monotonic()
    read_fd, write_fd = os.pipe()
    log = tempfile.TemporaryFile()
    sys.stdout.flush()
    sys.stderr.flush()
    pid = os.fork()
    if pid == 0:  # the child: never returns
        try:
            os.close(read_fd)
            os.dup2(log.fileno(), 1)
            os.dup2(log.fileno(), 2)
            child = Reporter()
            result = None
            try:
                result = there(child)
            except Exception as exc:  # the count must still show that it broke off
                traceback.print_exc()
                child.verdict(False, 'the checks beside ran to their end (%s)' % exc)
            child.info('the checks beside took %.0f s' % (time.monotonic() - began))
            sys.stdout.flush()
            sys.stderr.flush()
            with os.fdopen(write_fd, 'wb') as out:
                pickle.dump((child.passed, child.failed, result), out)
        finally:
            os._exit(0)
    os.close(write_fd)
    try:
        here()
        report.info('these checks took %.0f s; the ones beside follow' % (time.monotonic() - began))
    finally:
        with os.fdopen(read_fd, 'rb') as answer:
            data = answer.read()
        os.waitpid(pid, 0)
        log.seek(0)
        sys.stdout.flush()
        sys.stdout.buffer.write(log.read())
        sys.stdout.flush()
        log.close()
    if not data:
        report.verdict(False, 'the checks beside ran to their end (the process died)')
        return None
    passed, failed, result = pickle.loads(data)
    report.passed += passed
    report.failed += failed
    return result


class Home:
    """A throw-away user: home, XDG folders and the tool report file."""

    def __init__(self, root, name):
        self.path = os.path.join(root, name)
        self.config = os.path.join(self.path, '.config')
        self.runtime = os.path.join(self.path, '.runtime')
        for d in (self.config, os.path.join(self.path, '.local', 'share'),
                  os.path.join(self.path, '.local', 'state'), os.path.join(self.path, '.cache')):
            os.makedirs(d, exist_ok=True)
        os.makedirs(self.runtime, mode=0o700, exist_ok=True)
        os.chmod(self.runtime, 0o700)
        self.documents = os.path.join(self.path, 'Documents')
        self.tool_folder = os.path.join(self.documents, 'VXR_APP')
        self.report = os.path.join(self.path, 'tools-started.jsonl')

    def tool_path(self, model):
        return os.path.join(self.tool_folder, model + '.exe')

    @property
    def settings_path(self):
        """The settings record as the toolkit files it: <config>/<organisation>/<application>.conf."""
        return os.path.join(self.config, facts.SETTINGS_ORGANISATION, facts.SETTINGS_APPLICATION + '.conf')

    def stored_language(self):
        """The Lang value of the settings record, or None without one."""
        try:
            with open(self.settings_path, encoding='utf-8') as f:
                text = f.read()
        except FileNotFoundError:
            return None
        for line in text.splitlines():
            key, sep, value = line.partition('=')
            if sep and key.strip() == 'Lang':
                return value.strip()
        return None

    def reports(self):
        try:
            with open(self.report, encoding='utf-8') as f:
                return [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def env(self, display, lang, platform='xcb'):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(('QT_', 'XDG_', 'LC_', 'LANG', 'VXR_', 'DBUS_', 'WAYLAND_'))
               and k not in ('DISPLAY', 'HOME', 'XAUTHORITY', 'SESSION_MANAGER', 'DESKTOP_SESSION')}
        env.update({
            'DISPLAY': display,
            'HOME': self.path,
            'XDG_CONFIG_HOME': self.config,
            'XDG_DATA_HOME': os.path.join(self.path, '.local', 'share'),
            'XDG_STATE_HOME': os.path.join(self.path, '.local', 'state'),
            'XDG_CACHE_HOME': os.path.join(self.path, '.cache'),
            'XDG_RUNTIME_DIR': self.runtime,
            'LANG': lang,
            'LC_ALL': lang,
            'VXR_DEMO_REPORT': self.report,
        })
        if platform:
            env['QT_QPA_PLATFORM'] = platform
        return env


class Launcher:
    """program: a Linux executable to run instead of the session's launcher
    (under wine, the Linux build as the reference for the looks)."""

    def __init__(self, session, home, lang, extra_env=None, program=None, args=()):
        self.session = session
        self.home = home
        self.under_wine = bool(session.wine) and program is None
        self.log_path = os.path.join(home.path, 'launcher-%d.log' % time.monotonic_ns())
        self._log = open(self.log_path, 'wb')
        env = session.launcher_env(home, lang, self.under_wine)
        env.update(extra_env or {})
        command = session.wine.command(session.launcher) if self.under_wine else \
            [program or session.launcher]
        command += list(args)
        self.proc = subprocess.Popen(command, env=env,
                                     cwd=home.path, stdin=subprocess.DEVNULL, stdout=self._log,
                                     stderr=subprocess.STDOUT, start_new_session=True)
        session.launchers.append(self)
        self.window = None

    @property
    def pid(self):
        return self.proc.pid

    @property
    def window_pid(self):
        # Windows made through wine carry the pid of a process of wine's own.
        return None if self.under_wine else self.pid

    def wait_window(self, timeout=15.0):
        def found():
            if self.proc.poll() is not None:
                raise CheckFailed('launcher ended with %s before showing its window; log:\n%s'
                                  % (self.proc.returncode, self.log()))
            wins = self.session.x.visible(pid=self.window_pid, name=TITLE)
            return [w for w in wins if not w.override_redirect]
        self.window = wait_for('the launcher window titled %r' % TITLE, found, timeout)[0]
        return self.window

    def refresh_window(self):
        for w in self.session.x.windows():
            if w.id == self.window.id:
                self.window = w
        return self.window

    def windows(self, name=None):
        """Other visible windows of this launcher (dialogs, menus)."""
        return [w for w in self.session.x.visible(pid=self.window_pid, name=name)
                if self.window is None or w.id != self.window.id]

    def log(self):
        if not self._log.closed:
            self._log.flush()
        with open(self.log_path, 'rb') as f:
            return f.read().decode('utf-8', 'replace')

    def stop(self):
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            pass
        self._log.close()


class Session:
    """One Xvfb, one temporary folder, every process started for the suite.

    screen: the X screen's size in pixels; wine: a WinePrefix that runs the
    launcher (a Windows executable) instead of starting it directly.
    """

    def __init__(self, launcher, tools_dir, images_dir, keep=False, screen=SCREEN, wine=None):
        self.launcher = launcher
        self.screen = screen
        self.wine = wine
        self.tools_dir = tools_dir
        self.images_dir = images_dir
        self.keep = keep
        self.root = tempfile.mkdtemp(prefix='vxr-e2e-')
        self.launchers = []
        self.xvfb = None
        self.x = None
        self.display = None
        self._homes = 0
        self._a11y = None
        self.a11y_missing = None
        self.wm = None

    def start_x(self, timeout=15.0):
        read_fd, write_fd = os.pipe()
        log = open(os.path.join(self.root, 'xvfb.log'), 'wb')
        try:
            self.xvfb = subprocess.Popen(
                ['Xvfb', '-displayfd', str(write_fd), '-screen', '0',
                 '%dx%dx24' % self.screen, '-nolisten', 'tcp', '-noreset'],
                pass_fds=(write_fd,), stdin=subprocess.DEVNULL, stdout=log,
                stderr=subprocess.STDOUT, start_new_session=True)
        finally:
            os.close(write_fd)
            log.close()
        number = b''
        deadline = time.monotonic() + timeout
        try:
            while not number.endswith(b'\n'):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([read_fd], [], [], left)[0]:
                    raise CheckFailed('Xvfb did not report a display within %.0f s' % timeout)
                chunk = os.read(read_fd, 32)
                if not chunk:
                    raise CheckFailed('Xvfb ended before reporting a display')
                number += chunk
        finally:
            os.close(read_fd)
        self.display = ':' + number.decode().strip()
        self.x = XSession(self.display)

    def launcher_env(self, home, lang, under_wine):
        if not under_wine:
            return home.env(self.display, lang)
        env = home.env(self.display, lang, platform=None)
        env.update(self.wine.env)
        # The tools are Windows programs: they take the report file by a
        # Windows name (wine's drive Z: is the Unix root).
        env['VXR_DEMO_REPORT'] = self.wine.windows_path(home.report)
        return env

    def start_wine(self, home, arch='win32', lang=None):
        """A fresh prefix in the session's folder (a copy of the run's
        prepared one), for the launcher to run in; wine takes the home's
        folders (Documents) for the user's; lang: the locale of wine's own
        programs."""
        os.makedirs(home.documents, exist_ok=True)
        self.wine = WinePrefix(self.root, home, arch=arch)
        self.wine.lang = lang or self.wine.lang
        self.wine.use_display(self.display)
        self.wine.prepare()
        return self.wine

    # The task bar in a screenshot: the grey of a dark Windows task bar.
    TASK_BAR = (0x2B, 0x2B, 0x2B, 255)

    def save_screen(self, path, work_area):
        """The whole screen as a PNG at half its size, the task bar drawn
        where the free area ends."""
        width, height = self.screen
        image = self.x.grab(0, 0, width, height).to_image()
        for y in range(work_area[1] + work_area[3], height):
            image.rows[y] = [self.TASK_BAR] * width
        full = path + '.full.png'
        pixels.write_png(full, image)
        subprocess.run(['convert', full, '-resize', '50%', path], check=True)
        os.remove(full)

    def set_display_scale(self, dpi, work_area=None):
        """What the desktop asks of programs started from now on: a scale (dpi
        over 96) and, optionally, the free area (x, y, width, height) that a
        task bar leaves."""
        self.x.set_resources('Xft.dpi:\t%d\n' % dpi)
        if work_area:
            self.x.set_work_area(*work_area)

    def new_home(self, name):
        self._homes += 1
        return Home(self.root, '%02d-%s' % (self._homes, name))

    def start_launcher(self, home, lang='zh_CN.UTF-8', accessible=False, extra_env=None,
                       timeout=15.0, program=None):
        """Starts the launcher and waits for its window; accessible: with its
        accessibility tree on our bus; extra_env: more environment variables;
        program: a Linux executable instead of the launcher under test."""
        extra = dict(self.a11y_bus().launcher_env()) if accessible and self.a11y_bus() else {}
        extra.update(extra_env or {})
        launcher = Launcher(self, home, lang, extra, program)
        launcher.wait_window(timeout)
        return launcher

    def a11y_bus(self):
        """The accessibility bus, started on first use; None when it cannot run."""
        if self._a11y is None:
            missing = a11y.missing_programs()
            if missing:
                self._a11y = False
                self.a11y_missing = 'not installed: ' + ', '.join(missing)
            else:
                bus = a11y.A11yBus(self.root, self.display)
                self._a11y = bus
                try:
                    bus.start()
                except Exception as exc:
                    self._a11y = False
                    self.a11y_missing = str(exc)
                    bus.close()
        return self._a11y or None

    def tool_processes(self):
        """Live processes whose program lies in our temporary folder."""
        found = []
        for entry in os.listdir('/proc'):
            if entry.isdigit():
                args = command_line(int(entry))
                if args and args[0].startswith(self.root + os.sep):
                    found.append(int(entry))
        return found

    def end_processes(self):
        """Ends the launchers and every tool they started."""
        for launcher in self.launchers:
            launcher.stop()
        self.launchers = []
        for pid in self.tool_processes():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        wait_for('the started tools to end', lambda: not self.tool_processes(), timeout=5)
        if self.wine:
            self.wine.restart()  # the tools under wine are wine's processes

    def _end_strays(self):
        """Ends anything still running that was started for this session.

        Helpers that daemonise (the accessibility registry, say) leave our
        process groups; they still carry our temporary folder in their
        environment, which nothing else on the machine does.
        """
        marker = self.root.encode()
        for entry in os.listdir('/proc'):
            if not entry.isdigit() or int(entry) == os.getpid():
                continue
            try:
                with open('/proc/%s/environ' % entry, 'rb') as f:
                    environ = f.read()
            except OSError:
                continue
            if marker in environ and process_running(int(entry)):
                try:
                    os.kill(int(entry), signal.SIGKILL)
                except ProcessLookupError:
                    pass

    def start_window_manager(self):
        """Openbox on our display, until stop_window_manager(); it offers the
        desktop's own move (_NET_WM_MOVERESIZE) and frames the windows."""
        home = self.new_home('window-manager')
        self.wm = subprocess.Popen(['openbox', '--sm-disable'],
                                   env=home.env(self.display, 'C.UTF-8', platform=None),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, start_new_session=True)
        wait_for('the window manager', lambda: self.x.root_property('_NET_SUPPORTING_WM_CHECK'),
                 timeout=10)

    def stop_window_manager(self):
        if self.wm and self.wm.poll() is None:
            os.killpg(self.wm.pid, signal.SIGKILL)
            self.wm.wait(timeout=5)
        self.wm = None

    def xdotool(self, *args, check=True):
        return subprocess.run(['xdotool'] + [str(a) for a in args], check=check, timeout=10,
                              env=dict(os.environ, DISPLAY=self.display),
                              stdout=subprocess.PIPE, text=True).stdout

    # -- input, in window coordinates ----------------------------------------

    def point(self, win, x, y):
        self.xdotool('mousemove', win.x + x, win.y + y)

    def click(self, win, x, y, button=1):
        self.xdotool('mousemove', win.x + x, win.y + y, 'click', button)

    def park_pointer(self):
        self.xdotool('mousemove', *POINTER_PARK)

    def key_to(self, window, key):
        """Presses key with window holding the keyboard focus."""
        def focused():
            # No window may hold the focus yet: that is an answer, not a failure.
            return self.xdotool('getwindowfocus', check=False).strip() == str(window.id)
        try:
            wait_for('focus on %r' % window.name, focused, timeout=2)
        except CheckFailed:
            self.xdotool('windowfocus', '--sync', window.id)
        self.xdotool('key', key)

    def close(self):
        try:
            self.stop_window_manager()
            self.end_processes()
        finally:
            if self.wine and self.wine.path.startswith(self.root + os.sep):
                self.wine.close()
            if self._a11y:
                self._a11y.close()
                self._a11y = None
            self._end_strays()
            if self.x:
                self.x.close()
            if self.xvfb and self.xvfb.poll() is None:
                try:
                    os.killpg(self.xvfb.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                self.xvfb.wait(timeout=5)
            if not self.keep and os.path.isdir(self.root):
                _remove_tree(self.root)


def _remove_tree(path):
    # The extracted tools and their folder are read-only.
    def make_writable(func, target, _exc):
        os.chmod(os.path.dirname(target), 0o700)
        if os.path.exists(target) and not os.path.isdir(target):
            os.chmod(target, 0o600)
        func(target)
    shutil.rmtree(path, onerror=make_writable)
