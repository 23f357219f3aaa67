"""One run's world: a private X server, a temporary folder with throw-away
homes, the launchers started there, and what they started.

Used as a context manager, it owns the clean-up: every process it started
ends and its folder goes (unless kept), also when the run is ended by
SIGTERM, SIGINT or SIGHUP, which end the run through its finally blocks.
Tools that the launcher starts detached are found again by their command
line, which always lies in the session's folder.
"""

import os
import signal
import tempfile

from .. import a11y
from ..checks import wait_for
from ..display.input import Input
from ..display.wm import WindowManager
from ..display.xserver import XServer
from ..geometry import SCREEN
from ..shots.screen import save_screen
from ..wine.prefix import WinePrefix
from . import processes
from .home import Home
from .launcher import Launcher

ENDING_SIGNALS = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)


def _interrupted(signum, _frame):
    raise SystemExit('interrupted by signal %d' % signum)


class Session:
    """screen: the X screen's size in pixels; wine: a WinePrefix that runs
    the launcher (a Windows executable) instead of starting it directly."""

    def __init__(self, launcher, tools_dir, images_dir, keep=False, screen=SCREEN, wine=None):
        self.launcher = launcher
        self.screen = screen
        self.wine = wine
        self.tools_dir = tools_dir
        self.images_dir = images_dir
        self.keep = keep
        self.root = tempfile.mkdtemp(prefix='vxr-e2e-')
        self.launchers = []
        self.server = XServer(self.root, screen)
        self.input = None
        self.wm = None
        self._homes = 0
        self._a11y = a11y.LazyBus(self.root)
        self._handlers = None

    # -- the clean-up --------------------------------------------------------

    def __enter__(self):
        self._handlers = {sig: signal.signal(sig, _interrupted) for sig in ENDING_SIGNALS}
        return self

    def __exit__(self, *_exc):
        # A second signal must not break off the clean-up half way.
        for sig in ENDING_SIGNALS:
            signal.signal(sig, signal.SIG_IGN)
        try:
            self.close()
        finally:
            for sig, handler in self._handlers.items():
                signal.signal(sig, handler)

    def close(self):
        try:
            self.stop_window_manager()
            self.end_processes()
        finally:
            if self.wine and self.wine.path.startswith(self.root + os.sep):
                self.wine.close()
            self._a11y.close()
            processes.kill_marked(self.root)
            self.server.close()
            if not self.keep and os.path.isdir(self.root):
                processes.remove_tree(self.root)

    def end_processes(self):
        """Ends the launchers and every tool they started."""
        for launcher in self.launchers:
            launcher.stop()
        self.launchers = []
        for pid in self.tool_processes():
            processes.kill(pid)
        wait_for('the started tools to end', lambda: not self.tool_processes(), timeout=5)
        if self.wine:
            self.wine.restart()  # the tools under wine are wine's processes

    def tool_processes(self):
        """Live processes whose program lies in our temporary folder."""
        return processes.programs_under(self.root)

    # -- the display ---------------------------------------------------------

    def start_x(self, timeout=15.0):
        self.server.start(timeout)
        self.input = Input(self.display)

    @property
    def display(self):
        return self.server.display

    @property
    def x(self):
        return self.server.x

    def xdotool(self, *args, check=True):
        return self.input.xdotool(*args, check=check)

    def point(self, win, x, y):
        self.input.point(win, x, y)

    def click(self, win, x, y, button=1):
        self.input.click(win, x, y, button)

    def park_pointer(self):
        self.input.park_pointer()

    def key_to(self, window, key):
        self.input.key_to(window, key)

    def save_screen(self, path, work_area):
        save_screen(self.x, self.screen, path, work_area)

    def set_display_scale(self, dpi, work_area=None):
        """What the desktop asks of programs started from now on: a scale (dpi
        over 96) and, optionally, the free area (x, y, width, height) that a
        task bar leaves."""
        self.x.set_resources('Xft.dpi:\t%d\n' % dpi)
        if work_area:
            self.x.set_work_area(*work_area)

    def start_window_manager(self):
        """Openbox on our display, until stop_window_manager()."""
        home = self.new_home('window-manager')
        self.wm = WindowManager(self.x, home.env(self.display, 'C.UTF-8', platform=None))

    def stop_window_manager(self):
        if self.wm:
            self.wm.stop()
        self.wm = None

    def a11y_bus(self):
        """The accessibility bus, started on first use; None when it cannot run."""
        return self._a11y.get(self.display)

    @property
    def a11y_missing(self):
        return self._a11y.missing

    # -- homes, wine and the launcher ----------------------------------------

    def new_home(self, name):
        self._homes += 1
        return Home(self.root, '%02d-%s' % (self._homes, name))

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

    def launcher_env(self, home, lang, under_wine):
        if not under_wine:
            return home.env(self.display, lang)
        env = home.env(self.display, lang, platform=None)
        env.update(self.wine.env)
        # The tools are Windows programs: they take the report file by a
        # Windows name (wine's drive Z: is the Unix root).
        env['VXR_DEMO_REPORT'] = self.wine.windows_path(home.report)
        return env

    def start_launcher(self, home, lang='zh_CN.UTF-8', accessible=False, extra_env=None,
                       timeout=15.0, program=None, closed_streams=()):
        """Starts the launcher and waits for its window; accessible: with its
        accessibility tree on our bus; extra_env: more environment variables;
        program: a Linux executable instead of the launcher under test;
        closed_streams: see Launcher."""
        extra = dict(self.a11y_bus().launcher_env()) if accessible and self.a11y_bus() else {}
        extra.update(extra_env or {})
        launcher = Launcher(self, home, lang, extra, program, closed_streams=closed_streams)
        launcher.wait_window(timeout)
        return launcher
