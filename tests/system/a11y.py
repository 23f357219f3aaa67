"""Reads the texts of the launcher's windows through the accessibility bus.

Pixels show that a dialog is there but not what it says; the toolkit's
AT-SPI bridge does. This starts a private session bus and the AT-SPI bus
launcher for it, and asks the launcher's accessibility tree for the names of
a window's parts with gdbus. Optional: without those programs the text
checks are skipped and said so.
"""

import ast
import os
import re
import select
import shutil
import subprocess
import time

BUS_LAUNCHER_PLACES = ['/usr/libexec/at-spi-bus-launcher',
                       '/usr/lib/at-spi2-core/at-spi-bus-launcher',
                       '/usr/lib/x86_64-linux-gnu/at-spi-bus-launcher']
ROOT_PATH = '/org/a11y/atspi/accessible/root'
_PATH_RE = re.compile(r"'(/org/a11y/atspi/accessible/[^']+)'")


def missing_programs():
    missing = [p for p in ('dbus-daemon', 'gdbus') if not shutil.which(p)]
    if not _bus_launcher():
        missing.append('at-spi-bus-launcher')
    return missing


def _bus_launcher():
    for place in BUS_LAUNCHER_PLACES:
        if os.access(place, os.X_OK):
            return place
    return None


class A11yBus:
    def __init__(self, root, display):
        self.root = os.path.join(root, 'a11y')
        self.runtime = os.path.join(self.root, 'runtime')
        os.makedirs(self.runtime, mode=0o700)
        self.display = display
        self._procs = []
        self.session_address = None
        self.address = None

    def start(self, timeout=15.0):
        env = {'PATH': os.environ.get('PATH', '/usr/bin:/bin'), 'HOME': self.root,
               'XDG_RUNTIME_DIR': self.runtime, 'DISPLAY': self.display}
        bus = subprocess.Popen(['dbus-daemon', '--session', '--nofork', '--print-address=1',
                                '--address=unix:path=' + os.path.join(self.root, 'session-bus')],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               stdin=subprocess.DEVNULL, env=env, start_new_session=True)
        self._procs.append(bus)
        line = b''
        deadline = time.monotonic() + timeout
        while not line.endswith(b'\n'):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([bus.stdout], [], [], left)[0]:
                raise RuntimeError('the session bus did not start')
            chunk = os.read(bus.stdout.fileno(), 256)
            if not chunk:
                raise RuntimeError('the session bus ended at start')
            line += chunk
        self.session_address = line.decode().strip()
        env['DBUS_SESSION_BUS_ADDRESS'] = self.session_address
        self._procs.append(subprocess.Popen([_bus_launcher(), '--launch-immediately'], env=env,
                                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL, start_new_session=True))
        deadline = time.monotonic() + timeout
        while self.address is None:
            out = self._call(self.session_address, 'org.a11y.Bus', '/org/a11y/bus',
                             'org.a11y.Bus.GetAddress', check=False)
            found = re.search(r"'([^']+)'", out or '')
            if found:
                self.address = found.group(1)
            elif time.monotonic() > deadline:
                raise RuntimeError('the accessibility bus did not come up')
            else:
                time.sleep(0.1)

    def launcher_env(self):
        """What a program needs to show its accessibility tree on this bus."""
        return {'DBUS_SESSION_BUS_ADDRESS': self.session_address,
                'QT_LINUX_ACCESSIBILITY_ALWAYS_ON': '1'}

    def close(self):
        # Here, not at the top: the session package imports this module.
        from .session.processes import end_group
        for proc in self._procs:
            end_group(proc)
            if proc.stdout:
                proc.stdout.close()

    def _call(self, address, dest, path, method, *args, check=True):
        result = subprocess.run(['gdbus', 'call', '--address', address, '--dest', dest,
                                 '--object-path', path, '--method', method] + list(args),
                                capture_output=True, text=True, timeout=10)
        if result.returncode != 0:
            if check:
                raise RuntimeError('gdbus %s on %s: %s' % (method, path, result.stderr.strip()))
            return None
        return result.stdout

    def _app_name(self, pid):
        out = self._call(self.address, 'org.freedesktop.DBus', '/org/freedesktop/DBus',
                         'org.freedesktop.DBus.ListNames')
        for name in re.findall(r"'(:[0-9.]+)'", out):
            owner = self._call(self.address, 'org.freedesktop.DBus', '/org/freedesktop/DBus',
                               'org.freedesktop.DBus.GetConnectionUnixProcessID', name, check=False)
            if owner and re.search(r'\b%d\b' % pid, owner):
                return name
        return None

    def _children(self, app, path):
        out = self._call(self.address, app, path, 'org.a11y.atspi.Accessible.GetChildren',
                         check=False)
        return _PATH_RE.findall(out or '')

    def _name(self, app, path):
        out = self._call(self.address, app, path, 'org.freedesktop.DBus.Properties.Get',
                         'org.a11y.atspi.Accessible', 'Name', check=False)
        found = re.search(r"<((['\"]).*\2)>", out or '', re.S)
        return ast.literal_eval(found.group(1)) if found else None

    def _role(self, app, path):
        out = self._call(self.address, app, path, 'org.a11y.atspi.Accessible.GetRoleName',
                         check=False)
        found = re.search(r"'([^']*)'", out or '')
        return found.group(1) if found else None

    def window_texts(self, pid, title=None, role=None, depth=3):
        """Names of the parts of pid's window with the given title or role, or None."""
        app = self._app_name(pid)
        if app is None:
            return None
        for window in self._children(app, ROOT_PATH):
            if (title is None or self._name(app, window) == title) and \
                    (role is None or self._role(app, window) == role):
                texts = []
                level = [window]
                for _ in range(depth):
                    level = [c for p in level for c in self._children(app, p)]
                    texts += [t for t in (self._name(app, c) for c in level) if t]
                return texts
        return None


class LazyBus:
    """A session's bus, started when first asked for; missing says why there
    is none when it cannot run."""

    def __init__(self, root):
        self.root = root
        self.bus = None  # None: not tried yet; False: cannot run
        self.missing = None

    def get(self, display):
        if self.bus is None:
            absent = missing_programs()
            if absent:
                self.bus = False
                self.missing = 'not installed: ' + ', '.join(absent)
            else:
                bus = A11yBus(self.root, display)
                self.bus = bus
                try:
                    bus.start()
                except Exception as exc:
                    self.bus = False
                    self.missing = str(exc)
                    bus.close()
        return self.bus or None

    def close(self):
        if self.bus:
            self.bus.close()
            self.bus = None
