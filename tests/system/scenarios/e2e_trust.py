"""End-to-end scenarios: the file started is the file checked, and a
Documents folder that cannot hold or run the tool sends it to the per-user
folder (~/.local/share/VXR_APP) instead of a dead end; where neither runs
it, the installation's own tools/ beside the executable serves, if no other
account can change it.

Mixed into run_e2e's Suite; the helpers here take the suite as an argument.
"""

import contextlib
import json
import os
import shutil
import stat
import subprocess
import time

from .. import facts
from ..checks import CheckFailed, require as check, wait_for
from ..digest import md5 as digest
from ..geometry import button_rect, centre
from ..session.launcher import Launcher
from .e2e_policy import policy_folder

# The account that plays the other user on a shared folder.
OTHER_UID = 65534


def _fallback_copy(home):
    return os.path.join(home.fallback_folder, facts.MODELS[0] + '.exe')


def _click_and_expect_fallback(suite, home, launcher):
    """Clicks the first model; its tool must start from the per-user folder,
    with no box. Returns the start's report."""
    suite.click(launcher.window, *centre(button_rect(0)))
    report = suite.wait_reports(home, 1)[-1]
    copy = _fallback_copy(home)
    check(report['model'] == facts.MODELS[0], 'started %s, not %s' % (report['model'], facts.MODELS[0]))
    check(report['args'] == [copy], 'the tool got %s, not the per-user copy %s'
           % (report['args'], copy))
    check(os.path.realpath(report['program']) == os.path.realpath(copy),
           'the tool ran from %s, not %s' % (report['program'], copy))
    check(stat.S_IMODE(os.lstat(copy).st_mode) == 0o555, 'the per-user copy is not r-xr-xr-x')
    check(digest(copy) == digest(os.path.join(suite.s.tools_dir, facts.MODELS[0] + '.exe')),
           'the per-user copy differs from the supplied tool')
    folder = os.path.dirname(copy)
    check(stat.S_IMODE(os.lstat(folder).st_mode) == 0o700,
           'the per-user folder is %o, not 700' % stat.S_IMODE(os.lstat(folder).st_mode))
    time.sleep(0.5)  # a late box would show by now
    check(not launcher.windows(), 'a box opened: %s' % launcher.windows())
    return report


def _noexec_mount(suite, path, uid):
    """Mounts a noexec tmpfs of uid's at path; False (with a note) where
    this system lets no tmpfs be mounted."""
    os.makedirs(path, exist_ok=True)
    mounted = subprocess.run(['mount', '-t', 'tmpfs', '-o',
                              'noexec,size=64m,mode=0700,uid=%d,gid=%d' % (uid, uid),
                              'vxr-noexec', path],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True)
    if mounted.returncode != 0:
        suite.note('installed tools scenarios skipped: a noexec tmpfs cannot be mounted here (%s)'
                   % mounted.stdout.strip())
        return False
    return True


def _installation(suite, name, tools_mode):
    """A root-owned installation in the session's folder: a copy of the
    launcher under test and tools/ with the first model's tool, the folder
    tools_mode. Returns (executable, tool)."""
    folder = os.path.join(suite.s.root, name)
    tools = os.path.join(folder, 'tools')
    os.makedirs(tools)
    executable = os.path.join(folder, os.path.basename(suite.s.launcher))
    shutil.copy(suite.s.launcher, executable)
    tool = os.path.join(tools, facts.MODELS[0] + '.exe')
    shutil.copyfile(os.path.join(suite.s.tools_dir, facts.MODELS[0] + '.exe'), tool)
    os.chmod(tool, 0o755)
    os.chmod(tools, tools_mode)
    for path in (suite.s.root, folder, executable):
        os.chmod(path, 0o755)
    return executable, tool


def _snapshot(folder):
    return sorted((name, os.lstat(os.path.join(folder, name)).st_mode,
                   os.lstat(os.path.join(folder, name)).st_mtime_ns) for name in os.listdir(folder)) + \
        [os.lstat(folder).st_mode]


def _as_other_account(suite, home, executable, extra_env=None):
    """Starts the copy of the launcher as OTHER_UID in home (given to that
    account); waits for its window."""
    subprocess.run(['chown', '-R', '%d:%d' % (OTHER_UID, OTHER_UID), home.path], check=True)
    os.chmod(home.path, 0o755)
    launcher = Launcher(suite.s, home, 'zh_CN.UTF-8', extra_env,
                        program='setpriv', args=['--reuid=%d' % OTHER_UID, '--regid=%d' % OTHER_UID,
                                                 '--clear-groups', executable])
    launcher.wait_window()
    return launcher


def _last_event(home):
    with open(home.event_log, encoding='utf-8') as f:
        return json.loads(f.read().splitlines()[-1])


def _expect_installed_start(suite, home, tool, launcher, before):
    """The click's tool must start from the installation's tools/, with no
    box, its line naming tools, nothing changed there; closes the launcher."""
    report = suite.wait_reports(home, 1)[-1]
    check(report['args'] == [tool], 'the tool got %s, not the installed %s' % (report['args'], tool))
    check(os.path.realpath(report['program']) == os.path.realpath(tool),
          'the tool ran from %s, not %s' % (report['program'], tool))
    time.sleep(0.5)  # a late box would show by now
    check(not launcher.windows(), 'a box opened: %s' % launcher.windows())
    event = _last_event(home)
    check(event.get('place') == 'tools', 'the click line names %r, not tools' % event.get('place'))
    check(_snapshot(os.path.dirname(tool)) == before, 'something changed in tools/')
    suite.close_launcher(launcher)


class TrustScenarios:
    """Mixed into the suite: uses its session, homes and checks."""

    def test_trust_shared_documents(self):
        """A Documents anyone may write, holding another account's VXR_APP with
        a program under the tool's name: the copy is written and started from
        the per-user folder; the other account's program never runs."""
        home = self.s.new_home('trust-shared')
        os.makedirs(home.documents)
        os.chmod(home.documents, 0o777)
        # The other account must reach Documents to make its folder there.
        for path in (self.s.root, home.path):
            os.chmod(path, 0o755)
        marker = os.path.join(home.documents, 'other-program-ran')
        planted = ('set -e; mkdir VXR_APP; printf "#!/bin/sh\\ntouch %s\\n" > VXR_APP/%s.exe; '
                   'chmod 755 VXR_APP VXR_APP/%s.exe' % (marker, facts.MODELS[0], facts.MODELS[0]))
        try:
            subprocess.run(['setpriv', '--reuid=%d' % OTHER_UID, '--regid=%d' % OTHER_UID,
                            '--clear-groups', 'sh', '-c', planted], cwd=home.documents, check=True,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        except (OSError, subprocess.CalledProcessError) as exc:
            raise CheckFailed('the other account could not plant its folder: %s' % exc)
        theirs = home.tool_path(facts.MODELS[0])
        before = os.lstat(theirs)
        check(before.st_uid == OTHER_UID, 'the planted program is not the other account\'s')
        with open(theirs, 'rb') as f:
            their_bytes = f.read()

        self.park_pointer()
        launcher = self.s.start_launcher(home)
        _click_and_expect_fallback(self, home, launcher)
        check(not os.path.exists(marker), 'the other account\'s program ran')
        after = os.lstat(theirs)
        check((after.st_ino, after.st_uid, after.st_mode) == (before.st_ino, before.st_uid, before.st_mode),
               'the other account\'s file was changed')
        with open(theirs, 'rb') as f:
            check(f.read() == their_bytes, 'the other account\'s file was rewritten')
        check(sorted(os.listdir(home.tool_folder)) == [facts.MODELS[0] + '.exe'],
               'the launcher wrote into the shared folder: %s' % os.listdir(home.tool_folder))

    def test_trust_noexec_documents(self):
        """Documents on a volume mounted noexec: the copy there cannot run, so
        the tool starts from the per-user folder, without a box."""
        home = self.s.new_home('trust-noexec')
        os.makedirs(home.documents)
        mounted = subprocess.run(['mount', '-t', 'tmpfs', '-o', 'noexec,size=64m,mode=0755',
                                  'vxr-noexec', home.documents],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                 universal_newlines=True)
        if mounted.returncode != 0:
            self.note('trust_noexec_documents skipped: a noexec tmpfs cannot be mounted here (%s)'
                      % mounted.stdout.strip())
            return
        try:
            self.park_pointer()
            launcher = self.s.start_launcher(home)
            _click_and_expect_fallback(self, home, launcher)
            self.close_launcher(launcher)
        finally:
            self.s.end_processes()
            subprocess.run(['umount', '-l', home.documents], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)

    def test_trust_dangling_documents(self):
        """Documents a link to a disk that is not there: the tool starts from
        the per-user folder, without a box."""
        home = self.s.new_home('trust-dangling')
        os.symlink(os.path.join(home.path, 'unplugged disk', 'Documents'), home.documents)
        self.park_pointer()
        launcher = self.s.start_launcher(home)
        _click_and_expect_fallback(self, home, launcher)
        check(os.path.islink(home.documents) and not os.path.exists(home.documents),
               'the dangling Documents link was changed')

    def test_trust_hard_linked_copy(self):
        """An identical copy that is a second name of a private file: a fresh
        copy takes its place; the private file keeps its mode and bytes."""
        home = self.s.new_home('trust-hardlink')
        os.makedirs(home.tool_folder)
        private = os.path.join(home.path, 'private.bin')
        shutil.copyfile(os.path.join(self.s.tools_dir, facts.MODELS[0] + '.exe'), private)
        os.chmod(private, 0o600)
        os.link(private, home.tool_path(facts.MODELS[0]))
        before = os.lstat(private)
        self.park_pointer()
        launcher = self.s.start_launcher(home)
        self.click(launcher.window, *centre(button_rect(0)))
        report = self.wait_reports(home, 1)[-1]
        self.check_started(home, facts.MODELS[0], report)
        after = os.lstat(private)
        check(stat.S_IMODE(after.st_mode) == 0o600,
               'the private file is now %o, not 600' % stat.S_IMODE(after.st_mode))
        check((after.st_ino, after.st_mtime_ns) == (before.st_ino, before.st_mtime_ns),
               'the private file was changed')
        check(digest(private) == digest(os.path.join(self.s.tools_dir, facts.MODELS[0] + '.exe')),
               'the private file\'s bytes changed')
        check(os.lstat(home.tool_path(facts.MODELS[0])).st_ino != before.st_ino,
               'the copy is still a name of the private file')

    @contextlib.contextmanager
    def _installed_tools_run(self, name, tools_mode):
        """Documents and the per-user folder on noexec mounts, tools/ beside
        a root-owned copy of the launcher with tools_mode, the launcher run
        as another account and the first model clicked: yields (home, tool,
        launcher, the tools/ snapshot before), or None where the mounts
        cannot be made; unmounts afterwards."""
        home = self.s.new_home(name)
        mounts = [home.documents, os.path.join(home.path, '.local', 'share')]
        made = []
        try:
            for path in mounts:
                if not _noexec_mount(self, path, OTHER_UID):
                    yield None
                    return
                made.append(path)
            executable, tool = _installation(self, name + '-installation', tools_mode)
            before = _snapshot(os.path.dirname(tool))
            self.park_pointer()
            launcher = _as_other_account(self, home, executable)
            self.click(launcher.window, *centre(button_rect(0)))
            yield home, tool, launcher, before
        finally:
            self.s.end_processes()
            for path in made:
                subprocess.run(['umount', '-l', path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def test_trust_installed_tools(self):
        """Documents and the per-user folder both refuse to run programs
        (noexec); a root-owned tools/ beside the executable, the launcher run
        as another account: the tool starts from tools/, without a box, and
        nothing is written there."""
        with self._installed_tools_run('installed-tools', 0o755) as run:
            if run is not None:
                _expect_installed_start(self, *run)

    def test_trust_installed_tools_shared(self):
        """The same with a tools/ every account may write: nothing starts from
        there, the box comes, and the click line says why."""
        with self._installed_tools_run('installed-shared', 0o777) as run:
            if run is None:
                return
            home, tool, launcher, before = run
            wait_for('the error box', lambda: [w for w in launcher.windows() if not w.override_redirect])
            check(not home.reports(), 'a tool started: %s' % home.reports())
            event = _last_event(home)
            check(event.get('tools', {}).get('result') == 'shared',
                  'the click line does not say that tools/ can be changed: %s' % event)
            check(_snapshot(os.path.dirname(tool)) == before, 'something changed in tools/')

    def test_trust_installed_tools_policy(self):
        """UseInstalledTools=1 in the machine's policies.conf: the tool starts
        at once from a root-owned tools/ beside the executable, the launcher
        run as another account; no folder is made, nothing copied."""
        home = self.s.new_home('installed-policy')
        executable, tool = _installation(self, 'installed-policy-installation', 0o755)
        before = _snapshot(os.path.dirname(tool))
        config_dirs, _ = policy_folder(self, 'installed-policy-xdg', 'UseInstalledTools=1\n')
        self.park_pointer()
        launcher = _as_other_account(self, home, executable, {'XDG_CONFIG_DIRS': config_dirs})
        self.click(launcher.window, *centre(button_rect(0)))
        _expect_installed_start(self, home, tool, launcher, before)
        check(not os.path.exists(home.tool_folder), 'a Documents folder was made: %s' % home.tool_folder)
        check(not os.path.exists(home.fallback_folder), 'a per-user folder was made: %s' % home.fallback_folder)
