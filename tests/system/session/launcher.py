"""The launcher under test (or another Linux program in its place) started
for a home, with its output kept for a failure's message."""

import os
import subprocess
import time

from ..checks import CheckFailed, wait_for
from ..geometry import STRIP_SPOT, TITLE, TITLE_STRIP
from ..shots import pixels
from .processes import end_group


def closing(fds):
    """What a child runs before its exec to close the descriptors fds."""
    def close():
        for fd in fds:
            os.close(fd)
    return close


def tool_folders(home, wine=None):
    """Where a launcher of home leaves its copies, as Unix paths:
    Documents\\VXR_APP and the per-user fallback folder; wine: the prefix of
    a Windows launcher, whose folders are found without a wine program (one
    may hang when the launcher does)."""
    if wine is None:
        return [home.tool_folder, home.fallback_folder]
    return [home.tool_folder, wine.local_path(wine.user_folder + '\\AppData\\Local\\VXR_APP')]


def event_log(home, wine=None):
    """A launcher's event log as a Unix path (found as tool_folders() finds
    the folders)."""
    if wine is None:
        return home.event_log
    return wine.local_path(wine.user_folder + '\\AppData\\Local\\VXRTUNE\\events.log')


class Launcher:
    """program: a Linux executable to run instead of the session's launcher
    (under wine, the Linux build as the reference for the looks);
    closed_streams: the standard streams (0, 1, 2) it is started with closed,
    as a desktop's launcher or a service may start it."""

    def __init__(self, session, home, lang, extra_env=None, program=None, args=(),
                 closed_streams=()):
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
                                     stderr=subprocess.STDOUT, start_new_session=True,
                                     preexec_fn=closing(closed_streams) if closed_streams else None)
        session.launchers.append(self)
        self.window = None

    @property
    def pid(self):
        return self.proc.pid

    @property
    def window_pid(self):
        # Windows made through wine carry the pid of a process of wine's own.
        return None if self.under_wine else self.pid

    def tool_folders(self):
        return tool_folders(self.home, self.session.wine if self.under_wine else None)

    def event_log(self):
        return event_log(self.home, self.session.wine if self.under_wine else None)

    def wait_window(self, timeout=15.0):
        def found():
            if self.proc.poll() is not None:
                raise CheckFailed('launcher ended with %s before showing its window; log:\n%s'
                                  % (self.proc.returncode, self.log()))
            wins = self.session.x.visible(pid=self.window_pid, name=TITLE)
            return [w for w in wins if not w.override_redirect]
        self.window = wait_for('the launcher window titled %r' % TITLE, found, timeout)[0]
        return self.window

    def wait_drawn(self, scale=1.0, timeout=30.0):
        """Waits until the window is painted, not only mapped (wine paints a
        window well after mapping it): its title strip's colour shows;
        scale: the window's, over its size at 1x."""
        def drawn():
            win = self.refresh_window()  # where it is now: the toolkit may still move it
            px, py = win.x + round(STRIP_SPOT[0] * scale), win.y + round(STRIP_SPOT[1] * scale)
            return pixels.distance(self.session.x.grab(px, py, 1, 1).rgb(px, py), TITLE_STRIP) <= 2
        wait_for('the window drawn', drawn, timeout)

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
        end_group(self.proc)
        self._log.close()
