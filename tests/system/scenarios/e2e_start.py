"""End-to-end scenarios of what a start takes and gives: the language and
its record (also one chosen with V1.13), one window for several starts,
and tools/run.sh."""

import os
import shutil
import signal
import subprocess
import time

from .. import facts
from ..checks import CheckFailed, require as check, wait_for
from ..geometry import TITLE
from ..session import Launcher
from ..paths import SOURCE
from .e2e_suite import TEXTS


class StartScenarios:
    def test_language(self):
        home = self.s.new_home('language')
        os.makedirs(home.documents)
        open(home.tool_folder, 'w').close()  # every start fails: the error box shows the language
        self.park_pointer()

        launcher = self.s.start_launcher(home, lang='en_US.UTF-8', accessible=True)
        self.expect_window_language(launcher, 'en')
        self.error_box(launcher, 'en')
        check(self.about_title(launcher) == TEXTS['en']['about'], 'English: About not titled About')
        check(home.stored_language() is None, 'a language was stored without a choice')

        # Each toggle switches at once, is stored, and wins over the locale at the next start.
        for lang, chosen, code, system in (('en', 'zh', '2', 'en_US.UTF-8'),
                                           ('zh', 'en', '1', 'zh_CN.UTF-8')):
            self.menu_entry(launcher, 0)
            wait_for('Lang=%s in the record' % code, lambda: home.stored_language() == code)
            self.expect_window_language(launcher, chosen)
            check(self.about_title(launcher) == TEXTS[chosen]['about'],
                  'after the toggle from %s: About not in %s' % (lang, chosen))
            self.close_launcher(launcher)
            launcher = self.s.start_launcher(home, lang=system, accessible=True)
            check(self.about_title(launcher) == TEXTS[chosen]['about'],
                  'restart on a %s system: the choice %s was not kept' % (system, chosen))
            self.error_box(launcher, chosen, model_index=5)
            check(home.stored_language() == code, 'the record changed at start-up')

        # The menu's second entry opens the About dialog.
        self.menu_entry(launcher, 1)
        dialog = self.wait_dialog(launcher, TEXTS['en']['about'])
        self.key_to(dialog, 'Escape')
        self.wait_gone(launcher, dialog)

    def test_language_from_earlier_version(self):
        """English chosen with V1.13, never with this version: its first
        start shows English on a Chinese system and keeps the choice."""
        home = self.s.new_home('language-upgrade')
        earlier = os.path.join(home.config, facts.NAME + ' V1.13')
        os.makedirs(earlier)
        with open(os.path.join(earlier, facts.SETTINGS_APPLICATION + '.conf'), 'w') as f:
            f.write('[General]\nLang=1\n')
        self.park_pointer()
        launcher = self.s.start_launcher(home, lang='zh_CN.UTF-8', accessible=True)
        self.expect_window_language(launcher, 'en')
        check(self.about_title(launcher) == TEXTS['en']['about'],
              "V1.13's English choice not taken: About not titled About")
        check(home.stored_language() == '1', "this version's record holds %r, not 1"
              % home.stored_language())

    def test_one_window(self):
        """A second start brings the running launcher's window back, even
        minimised or under another window, and ends with 0; a launcher
        killed hard blocks no later start. Under a window manager, which
        minimises and stacks the windows."""
        if not shutil.which('openbox'):
            self.note('one launcher window not checked: openbox is not installed')
            return
        self.s.start_window_manager()
        try:
            home = self.s.new_home('one-window')
            self.park_pointer()
            first = self.s.start_launcher(home)
            win = first.window
            self.s.xdotool('windowminimize', '--sync', win.id)
            wait_for('the window minimised', lambda: not self._shown(win), timeout=5)
            self.expect_hand_over(home)
            wait_for('the minimised window shown again', lambda: self._shown(win), timeout=10)
            check(len(self.x.visible(name=TITLE)) == 1, 'more than one window titled %r' % TITLE)

            # Another user (another runtime folder) has a launcher of their
            # own, whose window covers this one's; a start brings it on top.
            other = self.s.start_launcher(self.s.new_home('one-window-other-user'))
            wait_for("the other user's window on top", lambda: self._top() == other.window.id,
                     timeout=10)
            self.expect_hand_over(home)
            wait_for('the window raised', lambda: self._top() == win.id, timeout=10,
                     fail=lambda: 'the window is not on top: %s' % self.x.visible(name=TITLE))
            check(first.proc.poll() is None, 'the first launcher ended')

            # Killed hard, it leaves its lock file: the next start opens a window.
            os.kill(first.pid, signal.SIGKILL)
            first.proc.wait(timeout=5)
            check(os.path.exists(os.path.join(home.runtime, 'VXRTUNE', 'launcher.lock')),
                  'no lock file in the runtime folder')
            self.s.start_launcher(home)

            # Two starts at the same moment: one window.
            pair_home = self.s.new_home('one-window-pair')
            pair = [Launcher(self.s, pair_home, 'zh_CN.UTF-8') for _ in range(2)]
            ended = wait_for('one of two launchers started together to end', lambda: [
                p for p in pair if p.proc.poll() is not None], timeout=20)
            check(len(ended) == 1 and ended[0].proc.returncode == 0,
                  'launchers started together ended with %s'
                  % [p.proc.returncode for p in pair])
            shown = [p for p in pair if p is not ended[0]][0]
            shown.wait_window()
            time.sleep(1)
            check(len(self.x.visible(pid=shown.pid, name=TITLE)) == 1
                  and shown.proc.poll() is None, 'two launchers started together: not one window')
        finally:
            self.s.stop_window_manager()

    def expect_hand_over(self, home):
        """A plain start in home while a launcher runs there ends with 0,
        showing no window of its own."""
        second = Launcher(self.s, home, 'zh_CN.UTF-8')
        try:
            code = second.proc.wait(timeout=15)
        except subprocess.TimeoutExpired:
            raise CheckFailed('a second start still runs after 15 s')
        check(code == 0, 'a second start ended with %s, not 0:\n%s' % (code, second.log()))
        # Taken by the running launcher (a start that gave up waiting would leave it).
        check(not os.path.exists(os.path.join(home.runtime, 'VXRTUNE', 'show.request')),
              'the request to show the window was not taken')

    def _shown(self, win):
        return any(w.id == win.id for w in self.x.visible())

    def _top(self):
        """The topmost window titled as the launcher's."""
        shown = [w for w in self.x.visible(name=TITLE) if not w.override_redirect]
        return shown[-1].id if shown else None

    def test_run_script(self):
        """tools/run.sh, in a copy of the tree whose setup, build and
        launcher only note that they ran: without a display it stops first,
        with the README's hint, having set up and built nothing; with one
        it sets up, builds the launcher alone and starts it."""
        root = os.path.join(self.s.root, 'run-script')
        os.makedirs(os.path.join(root, 'tools'))
        os.makedirs(os.path.join(root, 'build'))
        shutil.copy(os.path.join(SOURCE, 'tools', 'run.sh'), os.path.join(root, 'tools'))
        steps = os.path.join(root, 'steps')
        for path, step in (('tools/setup.sh', 'setup'), ('tools/build.sh', 'build'),
                           ('build/VXRTUNE', 'launcher')):
            with open(os.path.join(root, path), 'w') as f:
                f.write('#!/bin/sh\necho %s "$@" >>"%s"\n' % (step, steps))
            os.chmod(os.path.join(root, path), 0o755)

        def run(display):
            env = {k: v for k, v in os.environ.items()
                   if k not in ('DISPLAY', 'WAYLAND_DISPLAY', 'VXRTUNE_BUILD_DIR')}
            env.update(display)
            return subprocess.run(['bash', os.path.join(root, 'tools', 'run.sh'), 'an-argument'],
                                  env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, text=True, timeout=30)

        def taken():
            try:
                with open(steps) as f:
                    return f.read().splitlines()
            except FileNotFoundError:
                return []

        done = run({})
        check(done.returncode != 0, 'tools/run.sh without a display ended with 0')
        hint = 'xvfb-run -a bash tools/run.sh'
        check(hint in done.stderr, 'no hint %r in what it said:\n%s' % (hint, done.stderr))
        check(taken() == [], 'without a display it ran %s' % taken())
        with open(os.path.join(SOURCE, 'README.md'), encoding='utf-8') as f:
            check(hint in f.read(), 'the README does not give the hint %r' % hint)

        done = run({'DISPLAY': self.s.display})
        check(done.returncode == 0, 'tools/run.sh with a display ended with %s:\n%s'
              % (done.returncode, done.stderr))
        check(taken() == ['setup', 'build --target VXRTUNE', 'launcher an-argument'],
              'with a display it ran %s' % taken())
