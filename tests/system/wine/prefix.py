"""A private wine prefix in which the checks run the Windows launcher.

The prefix lies in the session's temporary folder; its registry takes what
the checks set (the display's dpi, the Windows version it reports) before
the launcher starts. Every wine process of the prefix ends with close().

Booting a prefix (wineboot) is the slowest thing wine does here, so a run
boots one, the prepared prefix, and every scenario takes a copy of it
(WinePrefix.prepare()). The prepared prefixes lie in the folder that
VXRTUNE_WINE_TEMPLATE names (tools/windows/test-windows.sh shares one
between its runners, and removes it); without it, in a temporary folder
that the first process to need one makes, shares with the processes it
starts (the variable is set in its environment) and removes at its end.
"""

import atexit
import contextlib
import fcntl
import os
import pwd
import shutil
import subprocess
import tempfile

WINE = {'win32': '/usr/lib/wine/wine', 'win64': '/usr/lib/wine/wine64'}
DESKTOP_KEY = r'HKCU\Control Panel\Desktop'
SHELL_FOLDERS_KEY = r'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders'
# A folder below /sys: creating anything there is refused for every user,
# root included (EPERM, "access denied" in wine).
REFUSING_FOLDER = '/sys/vxrtune-documents'


class WinePrefix:
    """root: the folder that holds it; home: the Home whose folders wine
    takes for the user's (Documents among them); arch: win32, or win64 for a
    64-bit executable."""

    def __init__(self, root, home, arch='win32'):
        self.wine = WINE[arch]
        self.arch = arch
        self.home = home
        self.path = os.path.join(root, 'prefix')
        self.display = None
        self.version = None
        # The locale of wine's own programs; a launcher takes its own.
        self.lang = 'en_US.UTF-8'
        self.env = {
            'WINEPREFIX': self.path,
            'WINEARCH': arch,
            'WINEDEBUG': '-all',
            # No Mono or Gecko installer dialogs, no menu entries on the host.
            'WINEDLLOVERRIDES': 'mscoree,mshtml=;winemenubuilder.exe=d',
        }
        if arch == 'win64':
            self.env['WINELOADER'] = self.wine

    def use_display(self, display):
        """The X server that the prefix's programs show on from now on; wine
        keeps one per running prefix, so the prefix restarts."""
        if self.display is not None and display != self.display:
            self.restart()
        self.display = display

    @property
    def _base_env(self):
        return dict(self.home.env(self.display or ':0', self.lang, platform=None), **self.env)

    def locale_env(self, lang):
        """The environment that runs the prefix's programs in locale lang
        (zh_CN.UTF-8, say). Wine takes its locale, and the language of the
        user's interface, from the C library's, which knows only generated
        locales: one the machine lacks is compiled here by localedef (Debian's
        locales) beside the prefix and found through LOCPATH."""
        env = {'LANG': lang, 'LC_ALL': lang}
        name, _, charset = lang.partition('.')
        if name in ('C', 'POSIX'):
            return env
        folder = os.path.join(os.path.dirname(self.path), 'locales')
        if not os.path.isdir(os.path.join(folder, lang)):
            os.makedirs(folder, exist_ok=True)
            result = subprocess.run(['localedef', '-i', name, '-f', charset or 'UTF-8',
                                     os.path.join(folder, lang)], stdin=subprocess.DEVNULL,
                                    capture_output=True, text=True, timeout=300)
            if not os.path.isfile(os.path.join(folder, lang, 'LC_MESSAGES', 'SYS_LC_MESSAGES')):
                raise RuntimeError('localedef made no %s: %s' % (lang, result.stderr.strip()))
        env['LOCPATH'] = folder
        return env

    def command(self, exe):
        return [self.wine, exe]

    def run(self, *args, timeout=120, env=None):
        return subprocess.run([self.wine] + list(args), env=dict(self._base_env, **(env or {})),
                              timeout=timeout, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT)

    def output(self, *args, timeout=60):
        """What a console program of the prefix prints, without the CRs."""
        return self.run(*args, timeout=timeout).stdout.decode('utf-8', 'replace').replace('\r', '')

    def start(self, *args, log=None, env=None):
        """A program of the prefix, left running (the caller ends it)."""
        return subprocess.Popen([self.wine] + list(args), env=dict(self._base_env, **(env or {})),
                                stdin=subprocess.DEVNULL, stdout=log or subprocess.DEVNULL,
                                stderr=subprocess.STDOUT, start_new_session=True)

    @staticmethod
    def windows_path(path):
        """A Unix path by its name on wine's drive Z: (the Unix root)."""
        return 'Z:' + path.replace('/', '\\')

    def unix_path(self, windows_path):
        """The path winepath prints, without the messages of a wine that
        crashed on the way out (seen under load)."""
        result = subprocess.run([self.wine, 'winepath', '-u', windows_path], env=self._base_env,
                                timeout=60, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL)
        lines = result.stdout.decode('utf-8', 'replace').replace('\r', '').splitlines()
        if not lines or not lines[-1].startswith('/'):
            raise RuntimeError('winepath gave no path for %s: %r' % (windows_path, lines))
        return lines[-1]

    def local_path(self, windows_path):
        """The Unix path of a path on drive C:, found without a wine program
        (for a look at a prefix whose programs may hang): each name matched
        regardless of case, as wine matches it."""
        drive, _, rest = windows_path.partition(':')
        if drive.upper() != 'C':
            raise ValueError('not on drive C: %s' % windows_path)
        path = os.path.join(self.path, 'drive_c')
        for name in filter(None, rest.split('\\')):
            try:
                entries = os.listdir(path)
            except OSError:
                entries = []
            path = os.path.join(path, next((e for e in entries if e.lower() == name.lower()), name))
        return path

    @property
    def user_folder(self):
        """C:\\users\\<name>, the Windows user's profile in the prefix."""
        return 'C:\\users\\' + pwd.getpwuid(os.getuid()).pw_name

    def reg_value(self, key, name):
        """(type, data) of a registry value, or None without one."""
        return self.reg_values(key, name).get(name)

    def reg_values(self, key, name=None):
        """Name -> (type, data) of each value of a registry key (or of the
        one named), from one reg query; {} without the key."""
        found = {}
        for line in self.output('reg', 'query', key, *(('/v', name) if name else ())).splitlines():
            fields = line.split(None, 2)
            if len(fields) >= 2 and fields[1].startswith('REG_'):
                found[fields[0]] = (fields[1], fields[2].strip() if len(fields) > 2 else '')
        return found

    def has_key(self, key):
        return self.run('reg', 'query', key).returncode == 0

    def attributes(self, windows_path):
        """The attribute letters that attrib shows before the path (R: read-only)."""
        line = (self.output('attrib', windows_path).splitlines() or [''])[0]
        return line.split(':', 1)[0][:-1] if ':' in line else line

    def kill(self, pid):
        self.run('taskkill', '/F', '/PID', str(pid), timeout=30)

    def boot(self):
        self.run('wineboot', '--init', timeout=300)
        self.wait_idle()
        if not os.path.exists(os.path.join(self.path, 'system.reg')):
            raise RuntimeError('wineboot made no prefix in %s' % self.path)

    def prepare(self):
        """A booted prefix at path, as a boot would leave it: a copy of the
        run's prepared prefix, with the user's folders in this home."""
        prepared = PreparedPrefix.get(self.arch)
        prepared.ensure(self)
        prepared.copy_to(self)

    def wait_idle(self, timeout=60):
        """Waits for every process of the prefix to end; False when some still run."""
        try:
            subprocess.run(['wineserver', '-w'], env=self._base_env, timeout=timeout)
            return True
        except subprocess.TimeoutExpired:
            return False

    def keep_server(self):
        """Keeps the prefix's wineserver, and with it wine's own programs
        (services, the desktop), running between the programs started, until
        restart() or close(): each program then starts without bringing them
        up again. Call it while nothing runs in the prefix."""
        subprocess.run(['wineserver', '-p'], env=self._base_env, timeout=60,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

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

    @contextlib.contextmanager
    def documents_refusing(self):
        """Within it, the user's Documents folder (the shell folder Personal)
        is REFUSING_FOLDER, where nothing can be made; yields True, or
        False, changing nothing, where that folder can be made after all."""
        try:
            os.mkdir(REFUSING_FOLDER)
        except OSError:
            pass
        else:
            os.rmdir(REFUSING_FOLDER)
            yield False
            return
        before = self.reg_value(SHELL_FOLDERS_KEY, 'Personal')
        self.run('reg', 'add', SHELL_FOLDERS_KEY, '/v', 'Personal', '/t', 'REG_EXPAND_SZ', '/d',
                 self.windows_path(REFUSING_FOLDER), '/f', timeout=60)
        try:
            yield True
        finally:
            if before:
                self.run('reg', 'add', SHELL_FOLDERS_KEY, '/v', 'Personal', '/t', before[0], '/d',
                         before[1], '/f', timeout=60)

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


class PreparedPrefix:
    """A booted prefix that nothing runs in, with the home it was booted
    for: made once per run (the first process that needs it boots it, under
    a lock the others wait on) and copied for each scenario."""

    # What wine installs as its own programs and libraries: written by a
    # boot or a wine update only, and neither happens to a copy (it carries
    # the boot's .update-timestamp). Hard links, not copies, in each prefix.
    SHARED_FOLDERS = ('system32', 'syswow64')
    SHARED_KINDS = ('.dll', '.exe', '.nls', '.sys', '.drv', '.vxd', '.ocx', '.cpl', '.acm',
                    '.tlb', '.com', '.ax', '.mod')

    @staticmethod
    def share():
        """The folder of the run's prepared prefixes, known from now on to
        every process started (VXRTUNE_WINE_TEMPLATE): a temporary one, which
        this process removes at its end, unless one is set."""
        if not os.environ.get('VXRTUNE_WINE_TEMPLATE'):
            folder = tempfile.mkdtemp(prefix='vxr-wine-prepared-')
            owner = os.getpid()
            # A forked lane ends with os._exit; only the owner removes it.
            atexit.register(lambda: os.getpid() == owner and shutil.rmtree(folder, True))
            os.environ['VXRTUNE_WINE_TEMPLATE'] = folder
        return os.environ['VXRTUNE_WINE_TEMPLATE']

    @classmethod
    def get(cls, arch):
        return cls(os.path.join(cls.share(), arch), arch)

    def __init__(self, root, arch):
        self.root = root
        self.arch = arch
        self.path = os.path.join(root, 'prefix')
        self.home_path = os.path.join(root, 'home')
        self._ready = os.path.join(root, 'ready')

    def ensure(self, like):
        """Boots the prepared prefix unless it is there, on like's display
        and for a home of like's kind."""
        os.makedirs(self.root, exist_ok=True)
        with open(os.path.join(self.root, 'lock'), 'w') as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            if os.path.exists(self._ready):
                return
            shutil.rmtree(self.path, ignore_errors=True)
            home = type(like.home)(self.root, 'home')
            # Wine takes an existing Documents folder for the user's.
            os.makedirs(home.documents, exist_ok=True)
            prefix = WinePrefix(self.root, home, self.arch)
            prefix.use_display(like.display)
            try:
                prefix.boot()
            finally:
                prefix.restart()
            open(self._ready, 'w').close()

    def _shared(self, source):
        folder = os.path.relpath(source, os.path.join(self.path, 'drive_c', 'windows'))
        return (folder.split(os.sep)[0] in self.SHARED_FOLDERS
                and source.lower().endswith(self.SHARED_KINDS))

    def copy_to(self, prefix):
        """Copies the prepared prefix to prefix.path: wine's own programs and
        libraries (500 of a prefix's 600 MB) as hard links, everything else
        (registry, users' folders, the rest of C:) as copies of its own.
        Wine links the Windows user's folders (Documents, Desktop, ...) to
        the home it booted for: each such link is pointed at the same place
        in prefix's home."""
        if os.path.lexists(prefix.path):
            raise RuntimeError('a prefix is already at %s' % prefix.path)

        def copy(source, target):
            if self._shared(source):
                os.link(source, target)
            else:
                shutil.copy2(source, target)
        shutil.copytree(self.path, prefix.path, symlinks=True, copy_function=copy)
        old_home = self.home_path + os.sep
        for folder, dirs, files in os.walk(os.path.join(prefix.path, 'drive_c', 'users')):
            for name in dirs + files:
                link = os.path.join(folder, name)
                if not os.path.islink(link):
                    continue
                target = os.readlink(link)
                if target != self.home_path and not target.startswith(old_home):
                    continue
                moved = prefix.home.path + target[len(self.home_path):]
                if os.path.isdir(target):
                    os.makedirs(moved, exist_ok=True)
                os.remove(link)
                os.symlink(moved, link)
