"""End-to-end scenarios of start-up dead ends: a running launcher that does
not answer, a settings record that would block a read, a runtime folder
that refuses the one-window lock, and --model without a display.

Mixed into run_e2e's Suite, whose helpers (texts, note) they use.
"""

import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time

from .. import facts
from ..checks import CheckFailed, wait_for
from ..geometry import TITLE
from ..paths import SOURCE
from ..session import Launcher

# How soon a start must show the user something, whatever stands in its way.
SHOWN_WITHIN = 5.0
NO_DISPLAY_STATUS = 3
NO_DISPLAY_TEXT = {
    'en_US.UTF-8': 'No display can be opened: --model needs a desktop session',
    'zh_CN.UTF-8': '无法打开显示器：--model 需要一个桌面会话',
}


class InstanceScenarios:

    def test_stopped_launcher(self):
        """A first launcher stopped (SIGSTOP, as a debugger holds it): a second
        start shows a box naming it within 5 s; once the first runs on, it
        answers, the box goes and the second start ends with 0."""
        home = self.s.new_home('stopped-launcher')
        first = self.s.start_launcher(home)
        os.kill(first.pid, signal.SIGSTOP)
        try:
            started = time.monotonic()
            second = Launcher(self.s, home, 'en_US.UTF-8',
                              extra_env=self._a11y_env())
            box = wait_for('a window or box of the second start', lambda: [
                w for w in self.s.x.visible(pid=second.pid) if not w.override_redirect],
                timeout=SHOWN_WITHIN, fail=lambda: 'nothing shown %.0f s after a second start '
                '(it %s); log:\n%s' % (SHOWN_WITHIN, 'runs' if second.proc.poll() is None
                                       else 'ended with %s' % second.proc.returncode,
                                       second.log()))[0]
            shown_after = time.monotonic() - started
            if (box.width, box.height) != (1000, 600):
                texts = self.texts(second, box.name, 'the no-answer box')
                if texts is not None:
                    said = ' '.join(texts)
                    if 'does not answer' not in said or str(first.pid) not in said:
                        raise CheckFailed('the box does not say that process %d does not '
                                          'answer: %s' % (first.pid, texts))
        finally:
            os.kill(first.pid, signal.SIGCONT)
        try:
            code = second.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            raise CheckFailed('the second start still runs 10 s after the first one went on')
        if code != 0:
            raise CheckFailed('the second start ended with %s, not 0' % code)
        if len(self.s.x.visible(pid=first.pid, name=TITLE)) != 1 or first.proc.poll() is not None:
            raise CheckFailed('not one window once the first launcher went on: %s'
                              % self.s.x.visible(name=TITLE))
        self.note('stopped launcher: the box showed %.1f s after the start' % shown_after)

    def test_fifo_settings_record(self):
        """A FIFO at this version's and at an earlier version's settings
        record: the window shows within 5 s, and --model does its work."""
        home = self.s.new_home('fifo-record')
        for name in (facts.SETTINGS_ORGANISATION, facts.NAME + ' V1.13'):
            os.makedirs(os.path.join(home.config, name))
            os.mkfifo(os.path.join(home.config, name, facts.SETTINGS_APPLICATION + '.conf'))
        self.s.start_launcher(home, timeout=SHOWN_WITHIN)
        self.s.end_processes()
        run = Launcher(self.s, home, 'zh_CN.UTF-8', args=['--model', facts.MODELS[3]])
        try:
            code = run.proc.wait(timeout=15)
        except subprocess.TimeoutExpired:
            raise CheckFailed('--model still runs after 15 s with a FIFO at the record')
        if code != 0:
            raise CheckFailed('--model ended with %s; log:\n%s' % (code, run.log()))
        self.wait_reports(home, 1)

    def test_read_only_runtime_folder(self):
        """A runtime folder that refuses the lock: two starts give one window,
        the lock in the user's configuration folder instead."""
        variants = [('read-only by its mode, the toolkit\'s own fallback unusable',
                     self._read_only_by_mode)]
        if self._private_mounts_work():
            variants.append(('on a read-only mount', self._read_only_mount))
        else:
            self.note('read-only runtime folder: no private mount namespace here (needs root, '
                      'and a root that is a mount point, not a chroot); the read-only mount not tried')
        for what, prepare in variants:
            home = self.s.new_home('read-only-runtime')
            extra_env, program, args = prepare(home)
            first = Launcher(self.s, home, 'zh_CN.UTF-8', extra_env, program, args)
            first.wait_window()
            second = Launcher(self.s, home, 'zh_CN.UTF-8', extra_env, program, args)
            try:
                code = second.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                raise CheckFailed('%s: the second start still runs after 10 s' % what)
            windows = self.s.x.visible(pid=first.pid, name=TITLE)
            if code != 0 or len(windows) != 1:
                raise CheckFailed('%s: the second start ended with %s, windows: %s; log:\n%s'
                                  % (what, code, windows, second.log()))
            lock = os.path.join(home.config, 'VXRTUNE-instance-' + _machine_name(),
                                'launcher.lock')
            if not os.path.isfile(lock):
                raise CheckFailed('%s: no lock at %s' % (what, lock))
            if os.listdir(home.runtime):
                raise CheckFailed('%s: files in the runtime folder: %s'
                                  % (what, os.listdir(home.runtime)))
            self.s.end_processes()

    def _read_only_by_mode(self, home):
        os.chmod(home.runtime, 0o500)
        # The toolkit's own fallback (<temp>/runtime-<user>) cannot be made.
        blocked = os.path.join(home.path, 'not-a-temp-folder')
        with open(blocked, 'w') as f:
            f.write('a file\n')
        return {'TMPDIR': blocked}, None, ()

    @staticmethod
    def _private_mounts_work():
        if os.geteuid() != 0 or not shutil.which('unshare'):
            return False
        probe = tempfile.mkdtemp(prefix='vxr-mount-probe-')
        try:
            return subprocess.run(['unshare', '--mount', 'sh', '-c', 'mount --bind -o ro "$1" "$1"',
                                   'sh', probe], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, timeout=30).returncode == 0
        finally:
            os.rmdir(probe)

    def _read_only_mount(self, home):
        # Each launcher in a mount namespace of its own, where the runtime
        # folder (mode 0700, the user's) is mounted read-only over itself.
        script = 'mount --bind -o ro "$1" "$1" && shift && exec "$@"'
        return {}, 'unshare', ['--mount', 'sh', '-c', script, 'sh', home.runtime,
                               self.s.launcher]

    def test_model_without_display(self):
        """--model with no display: the reason on stderr and status 3, as the
        README lists it."""
        home = self.s.new_home('model-no-display')
        for lang, text in NO_DISPLAY_TEXT.items():
            env = home.env(self.s.display, lang)
            del env['DISPLAY']
            try:
                done = subprocess.run([self.s.launcher, '--model', facts.MODELS[3]], env=env,
                                      cwd=home.path, stdin=subprocess.DEVNULL,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                      timeout=30)
            except subprocess.TimeoutExpired:
                raise CheckFailed('--model without a display still runs after 30 s')
            said = done.stderr.decode('utf-8', 'replace')
            if done.returncode != NO_DISPLAY_STATUS or text not in said:
                raise CheckFailed('%s: --model without a display ended with %s, saying:\n%s'
                                  % (lang, done.returncode, said))
        if home.reports():
            raise CheckFailed('a tool was started: %s' % home.reports())
        readme = os.path.join(SOURCE, 'README.md')
        with open(readme, encoding='utf-8') as f:
            if 'ends with %d' % NO_DISPLAY_STATUS not in f.read():
                raise CheckFailed('the README does not list status %d' % NO_DISPLAY_STATUS)

    def _a11y_env(self):
        bus = self.s.a11y_bus()
        return dict(bus.launcher_env()) if bus else {}


def _machine_name():
    """The machine's name as the launcher puts it in a folder's name."""
    name = ''.join(c if (c.isascii() and c.isalnum()) or c in '-._' else '_'
                   for c in socket.gethostname())
    return name or 'localhost'
