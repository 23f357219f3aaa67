"""A private wine prefix in which the checks run the Windows launcher.

The prefix lies in the session's temporary folder; its registry takes what
the checks set (the display's dpi, the Windows version it reports) before
the launcher starts. Every wine process of the prefix ends with close().
"""

import os
import subprocess

WINE32 = '/usr/lib/wine/wine'
DESKTOP_KEY = r'HKCU\Control Panel\Desktop'


class WinePrefix:
    """root: the folder that holds it; home: the Home whose folders wine
    takes for the user's (Documents among them)."""

    def __init__(self, root, home, wine=WINE32):
        self.wine = wine
        self.home = home
        self.path = os.path.join(root, 'prefix')
        self.display = None
        self.version = None
        self.env = {
            'WINEPREFIX': self.path,
            'WINEARCH': 'win32',
            'WINEDEBUG': '-all',
            # No Mono or Gecko installer dialogs, no menu entries on the host.
            'WINEDLLOVERRIDES': 'mscoree,mshtml=;winemenubuilder.exe=d',
        }

    def use_display(self, display):
        """The X server that the prefix's programs show on from now on; wine
        keeps one per running prefix, so the prefix restarts."""
        if self.display is not None and display != self.display:
            self.restart()
        self.display = display

    @property
    def _base_env(self):
        return dict(self.home.env(self.display or ':0', 'en_US.UTF-8', platform=None), **self.env)

    def command(self, exe):
        return [self.wine, exe]

    def run(self, *args, timeout=120):
        return subprocess.run([self.wine] + list(args), env=self._base_env, timeout=timeout,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT)

    def boot(self):
        self.run('wineboot', '--init', timeout=300)
        self.wait_idle()
        if not os.path.exists(os.path.join(self.path, 'system.reg')):
            raise RuntimeError('wineboot made no prefix in %s' % self.path)

    def wait_idle(self):
        subprocess.run(['wineserver', '-w'], env=self._base_env, timeout=60)

    def restart(self):
        """Ends every process of the prefix: the next program reads the
        registry and the X screen anew."""
        subprocess.run(['wineserver', '-k'], env=self._base_env, timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.wait_idle()

    def set_dword(self, key, name, value):
        result = self.run('reg', 'add', key, '/v', name, '/t', 'REG_DWORD', '/d', str(value), '/f')
        if result.returncode != 0:
            raise RuntimeError('reg add %s %s failed: %s' % (key, name, result.stdout))

    def set_dpi(self, dpi):
        """The display's dpi, as the display settings of Windows store it."""
        self.set_dword(DESKTOP_KEY, 'LogPixels', dpi)

    def set_windows_version(self, version):
        """The Windows version that the prefix reports (win7, win10, ...)."""
        if version == self.version:
            return
        self.run('winecfg', '-v', version)
        self.wait_idle()
        self.version = version

    def close(self):
        if os.path.isdir(self.path):
            try:
                self.restart()
            except (OSError, subprocess.SubprocessError):
                pass
