"""The release's setup program under wine: its window and welcome picture,
an upgrade over an older version, and the setup and uninstaller asking
to close (or refusing silently) while our programs run."""

import filecmp
import hashlib
import os
import shutil
import subprocess
import time

from .. import facts
from ..checks import require, wait_for
from ..pe import imports as pe_imports
from ..shots import pixels
from .release_base import (EXIT_RUNNING, PANEL_HEIGHTS, PANEL_WIDTHS, PICTURE_SHARE, SETUP_TITLE,
                           UNINSTALL, WELCOME_PICTURE)

SCOPE_SHOT = 'installer_scope_en.png'


class SetupSteps:
    def check_installer_window(self):
        self.s.park_pointer()
        pages = {}
        proc = self.wine.start(self.setup, log=open(self.log('setup-ui.log'), 'wb'))
        try:
            def window():
                setup = wait_for('the setup window', lambda: self.windows(SETUP_TITLE), timeout=60)[0]
                self.report.info('setup window: "%s"' % setup.name)
                self.setup_size = (setup.width, setup.height)
                time.sleep(1.5)
                self.screen('installer-welcome.png')
                shutil.copy(self.log('installer-welcome.png'), '/tmp/vxrtune-installer.png')
                pages['welcome'] = self.s.x.grab(setup.x, setup.y, setup.width,
                                                 setup.height).to_image()
                # Next: the choice of users, as wine's user is an administrator.
                # Without it the third Return would install (checked below).
                self.press_return(setup)
                time.sleep(1.5)
                self.shoot(setup, SCOPE_SHOT)
                self.press_return(setup)  # Next, for the current user: the components page
                time.sleep(1.5)
                self.screen('installer-components.png')
                pages['components'] = self.s.x.grab(setup.x, setup.y, setup.width,
                                                    setup.height).to_image()
                self.press_return(setup)  # Next: the folder page
                time.sleep(1.5)
                self.screen('installer-directory.png')
            self.check("the setup program's window appears", window)
        finally:
            self.wine.restart()
            proc.wait(timeout=30)
        self.check('leaving the installer on its pages (welcome, users, components, folder) '
                   'installs nothing',
                   lambda: require(not os.path.exists(self.instdir)))
        self.check_welcome_picture(pages)
        self.check("the setup program wears the product's icon",
                   lambda: self.wears_product_icon(self.setup))

    def check_welcome_picture(self, pages):
        """The welcome page's left panel is the generated picture, stretched
        as the page's font asks; the components page, which has no such
        panel, shows that the comparison can fail."""
        picture = pixels.read_bmp(WELCOME_PICTURE)

        def match(page):
            require(page in pages, 'no screenshot of the %s page' % page)
            return pixels.find_stretched(pages[page], picture, PANEL_WIDTHS, PANEL_HEIGHTS)

        def shown():
            require((picture.width, picture.height) == (164, 314),
                    '%s is %d x %d' % (WELCOME_PICTURE, picture.width, picture.height))
            found = match('welcome')
            self.report.info('welcome page panel: %s' % found)
            require(found and found.share >= PICTURE_SHARE, found)
        self.check('the welcome page shows the picture drawn from the logo in its left panel',
                   shown)

        def not_shown():
            found = match('components')
            self.report.info('components page, same corner: %s' % found)
            require(found and found.share < PICTURE_SHARE / 2, found)
        self.check('the picture check can fail: the components page does not match it',
                   not_shown)

    # -- 4. an older version, then this one over it ------------------------------

    def check_upgrade(self):
        old_setup = self.small_setup('old', '1.0.0')
        # With its per-model shortcuts: the upgrade below (without the
        # switch) shows that it takes them away.
        self.run_wine(old_setup, '/S', '/MODELSHORTCUTS')
        self.old_model_shortcuts = sorted(os.listdir(self.model_menu)) \
            if os.path.isdir(self.model_menu) else []
        self.check('the older version installs silently', lambda: self.expect_entry(
            'DisplayVersion', '1.0.0'))
        self.check_setup_asks()
        for what, program in self.running_programs():
            self.check_refused('setup', what, program)
        self.remove_placed_tools()
        # Only paths count: a program of the same name elsewhere is in no way.
        namesake = self.user_win + '\\elsewhere\\VXRTUNE.exe'
        self.place_program(namesake)

        def upgraded():
            code = self.run_beside(namesake, self.setup, '/S')
            require(code == 0, 'exit %s' % code)
            self.expect_entry('DisplayVersion', self.version)
        self.check('this version installs silently over it (a VXRTUNE.exe running elsewhere)',
                   upgraded)
        self.check('upgraded in place: the new VXRTUNE.exe in the same folder', lambda: require(
            filecmp.cmp(os.path.join(self.instdir, 'VXRTUNE.exe'), self.released_exe, False)))

        def one_entry():
            entries = [line for line in self.wine.output('reg', 'query', UNINSTALL).splitlines()
                       if line.rstrip().endswith('Uninstall\\VXRTUNE')]
            require(len(entries) == 1, '%d entries' % len(entries))
        self.check('one uninstall entry after the upgrade', one_entry)

    # -- 4b. programs of ours running: the setup and the uninstaller wait ------------

    def place_program(self, exe_win, read_only=False):
        """A demo tool copied to exe_win: a program that runs until ended
        and reports its start."""
        path = self.wine.unix_path(exe_win)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        shutil.copy(os.path.join(self.build, 'demotools', facts.MODELS[3] + '.exe'), path)
        if read_only:
            self.wine.run('attrib', '+R', exe_win, timeout=30)

    def start_program(self, exe_win, launcher=False):
        """Starts exe_win and waits until it runs: the launcher until its
        window shows, a demo tool until it reports."""
        if launcher:
            self.s.launcher = exe_win
            self.s.start_launcher(self.home, lang='C.UTF-8', timeout=60)
            return
        count = len(self.home.reports())
        self.wine.start(exe_win, env={'VXR_DEMO_REPORT': self.wine.windows_path(self.home.report)})
        wait_for('%s to run' % exe_win, lambda: len(self.home.reports()) > count, timeout=60)
        # Its window too: shown later, it would take the keyboard from a
        # question asked meanwhile (without a window manager wine hands the
        # keyboard to the newest window of the foreground program only).
        wait_for('the window of %s' % exe_win, lambda: [
            w for w in self.s.x.visible() if w.name in facts.MODELS], timeout=60)

    def run_beside(self, program_win, *args, launcher=False):
        """The exit code of args, run while program_win runs; then every
        program of the prefix ends."""
        try:
            self.start_program(program_win, launcher)
            return self.wine.run(*args, timeout=600).returncode
        except subprocess.TimeoutExpired:
            return 'timeout'
        finally:
            self.s.end_processes()

    def installed_state(self):
        """Every file a refused run must leave as it was (program folder,
        Start menu, both tool folders) with its digest, and the entry's version."""
        state = {'DisplayVersion': self.entry('DisplayVersion')}
        for folder in (self.instdir, os.path.dirname(self.lnk), self.vxr_app, self.fallback):
            for root, _dirs, files in os.walk(folder):
                for name in files:
                    with open(os.path.join(root, name), 'rb') as f:
                        state[os.path.join(root, name)] = hashlib.sha256(f.read()).hexdigest()
        return state

    def unchanged(self, before):
        after = self.installed_state()
        changed = sorted(k for k in set(before) | set(after) if before.get(k) != after.get(k))
        require(not changed, 'changed: %s' % changed)

    def running_programs(self, launcher_too=True):
        """(what, where) of one program of each kind that the setup and the
        uninstaller wait for, placed there: the installed VXRTUNE.exe, a tool
        in Documents\\VXR_APP and one in %LOCALAPPDATA%\\VXR_APP."""
        tool = facts.MODELS[3] + '.exe'
        tools = [('a tool in Documents\\VXR_APP', self.user_win + '\\Documents\\VXR_APP\\' + tool),
                 ('a tool in %LOCALAPPDATA%\\VXR_APP', self.fallback_win + '\\' + tool)]
        for _what, exe_win in tools:
            self.place_program(exe_win)
        return ([('the installed VXRTUNE.exe', self.instdir_win + '\\VXRTUNE.exe')]
                if launcher_too else []) + tools

    def remove_placed_tools(self):
        for folder in (self.vxr_app, self.fallback):
            path = os.path.join(folder, facts.MODELS[3] + '.exe')
            if os.path.exists(path):
                os.remove(path)
        if os.path.isdir(self.fallback) and not os.listdir(self.fallback):
            os.rmdir(self.fallback)

    def check_refused(self, program, what, program_win, launcher=False):
        """While program_win runs, the silent setup (program 'setup') or
        uninstaller ends with EXIT_RUNNING and changes nothing."""
        before = self.installed_state()
        if program == 'setup':
            args = (self.setup, '/S')
        else:
            # In place (_?=), as the copy that uninstall.exe hands over to
            # runs, so that its exit code is the uninstaller's own.
            args = (self.instdir_win + '\\uninstall.exe', '/S', '_?=' + self.instdir_win)

        def refused():
            code = self.run_beside(program_win, *args, launcher=launcher)
            require(code == EXIT_RUNNING, 'exit %s' % code)
        self.check('%s runs: the silent %s ends with exit code %d' % (what, program, EXIT_RUNNING),
                   refused)
        self.check('%s runs: the silent %s changes nothing' % (what, program),
                   lambda: self.unchanged(before))

    def question(self, seen=()):
        """The setup's question about running programs: a window with its
        caption that is not its page (the first page comes after it)."""
        return wait_for('the question', lambda: [
            w for w in self.windows(SETUP_TITLE)
            if w.id not in seen and (w.width, w.height) != self.setup_size], timeout=60)[0]

    def check_setup_asks(self):
        """The older launcher runs: the setup asks before its first page."""
        exe_win = self.instdir_win + '\\VXRTUNE.exe'
        before = self.installed_state()

        def retry_then_cancel(proc):
            box = self.question()
            self.report.info('question: "%s", %d x %d' % (box.name, box.width, box.height))
            time.sleep(1.5)
            self.shoot(box, 'installer-running.png')
            self.press_return(box)  # Retry, while it still runs
            self.press(self.question(seen={box.id}), 'Escape')  # Cancel
            code = proc.wait(timeout=60)
            require(code == EXIT_RUNNING, 'exit %s' % code)

        def close_then_retry(proc):
            box = self.question()
            self.wine.kill(self.home.reports()[-1]['pid'])
            self.press_return(box)  # Retry
            wait_for("the setup's first page", lambda: [
                w for w in self.windows(SETUP_TITLE) if (w.width, w.height) == self.setup_size],
                timeout=60)
        for name, step in (('the older VXRTUNE.exe runs: the setup asks to close it; Retry '
                            'asks again while it runs; Cancel ends the setup with exit code %d'
                            % EXIT_RUNNING, retry_then_cancel),
                           ('the older VXRTUNE.exe closed: Retry goes on to the first page',
                            close_then_retry)):
            self.start_program(exe_win)
            proc = self.wine.start(self.setup, log=open(self.log('setup-running.log'), 'ab'))
            try:
                self.check(name, lambda: step(proc))
            finally:
                self.s.end_processes()
                proc.wait(timeout=30)
        self.check('the asked setup changed nothing', lambda: self.unchanged(before))

    def check_uninstaller_refuses(self):
        for what, exe_win in self.running_programs():
            self.check_refused('uninstaller', what, exe_win,
                               launcher=exe_win.endswith('\\VXRTUNE.exe'))
        self.remove_placed_tools()

    def check_setup_imports(self):
        # The setup program, too, must load on Windows 7.
        pe_imports.check_imports(self.setup, self.report.verdict)
