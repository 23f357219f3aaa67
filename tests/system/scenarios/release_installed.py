"""The release installed under wine: the setup and uninstaller in each
language, the per-model shortcuts, the installed files and entries, the
installed launcher started, and the uninstallers, silent and asking."""

import filecmp
import os
import re
import shutil
import subprocess
import time


from .. import facts
from ..checks import CheckFailed, require, wait_for
from ..geometry import CLOSE, centre
from ..release import lnk
from ..session import wait_started
from ..session.processes import describe_threads
from .release_base import KEY, LANGUAGES, MODEL_SPOT, UNINSTALL_TITLE


class InstalledSteps:
    def check_languages(self):
        """The setup's first page and the uninstaller's in each language,
        following the locale alone."""
        uninstaller = self.instdir_win + '\\uninstall.exe'
        for lang, setup_word, uninstall_word, setup_shot, uninstall_shot in LANGUAGES:
            env = self.wine.locale_env(lang)
            for program, word, shot in ((self.setup, setup_word, setup_shot),
                                        (uninstaller, uninstall_word, uninstall_shot)):
                title = 'VXRTUNE %s %s' % (self.version, word)
                proc = self.wine.start(program, env=env,
                                       log=open(self.log('language.log'), 'ab'))

                def shows(title=title, shot=shot, proc=proc):
                    window = wait_for(title, lambda: [w for w in self.s.x.visible()
                                                      if (w.name or '').rstrip() == title],
                                      timeout=60, fail=lambda: self.no_window(proc))[0]
                    time.sleep(1.5)
                    self.shoot(window, shot)
                try:
                    self.check('%s: %s shows its first page titled "%s"'
                               % (lang, re.split(r'[\\/]', program)[-1], title), shows)
                finally:
                    self.wine.restart()
                    proc.wait(timeout=30)

    def no_window(self, proc):
        """What a wait for a program's window saw when none came: the
        windows, the program's process and threads, its log's last lines."""
        state = 'running' if proc.poll() is None else 'ended with %s' % proc.returncode
        log = open(self.log('language.log'), errors='replace').read().splitlines()[-5:]
        return 'windows: %s; the program %s\n%s\n  its log ends:\n%s' % (
            [w.name for w in self.s.x.visible()], state, '\n'.join(describe_threads(proc.pid)),
            '\n'.join('    ' + line for line in log))

    def model_shortcut(self, model):
        return os.path.join(self.model_menu, 'VXRTUNE %s.lnk' % model)

    def check_model_shortcuts(self):
        """None by default, and the upgrade without /MODELSHORTCUTS took
        those of the older version away; one per model with it, left
        installed for the uninstaller."""
        self.check('no per-model shortcuts by default', lambda: require(
            not os.path.exists(self.model_menu), os.listdir(self.model_menu)
            if os.path.isdir(self.model_menu) else self.model_menu))
        self.check('an upgrade without /MODELSHORTCUTS takes them away', lambda: require(
            self.old_model_shortcuts and not os.path.exists(self.model_menu),
            'the older version had %s' % self.old_model_shortcuts))
        self.run_wine(self.setup, '/S', '/MODELSHORTCUTS')
        exe_win = self.instdir_win + '\\VXRTUNE.exe'
        for model in facts.MODELS:
            def shortcut(model=model):
                link = lnk.read_shortcut(self.model_shortcut(model))
                require(link.target.lower() == exe_win.lower(), 'target ' + link.target)
                require(link.arguments == '--model ' + model, 'arguments ' + link.arguments)
                require(link.icon.lower() == (exe_win + ',0').lower(), 'icon ' + link.icon)
            self.check('/MODELSHORTCUTS: "VXRTUNE %s" starts VXRTUNE.exe --model %s, with the '
                       "product's icon" % (model, model), shortcut)
        self.check('/MODELSHORTCUTS: the six shortcuts alone in the Start menu\'s VXRTUNE folder',
                   lambda: require(sorted(os.listdir(self.model_menu)) == sorted(
                       os.path.basename(self.model_shortcut(m)) for m in facts.MODELS),
                       os.listdir(self.model_menu)))

    def expect_entry(self, name, want, key=KEY):
        got = self.entry(name, key)
        require(got == want, '%s is %r, not %r' % (name, got, want))

    def entry_values(self, instdir_win):
        """(name, value) of the uninstall entry of an installation in instdir_win."""
        uninstaller = '"%s\\uninstall.exe"' % instdir_win
        return (('DisplayName', 'VXRTUNE'), ('DisplayVersion', self.version),
                ('Publisher', self.publisher), ('InstallLocation', instdir_win),
                ('DisplayIcon', instdir_win + '\\VXRTUNE.exe,0'),
                ('UninstallString', uninstaller), ('QuietUninstallString', uninstaller + ' /S'))

    # -- 5. what the installation left ------------------------------------------

    def check_installation(self):
        self.check("the installed uninstaller wears the product's icon",
                   lambda: self.wears_product_icon(os.path.join(self.instdir, 'uninstall.exe')))
        for name in ('VXRTUNE.exe', 'uninstall.exe', 'README.txt', 'COPYRIGHT.txt',
                     'THIRD-PARTY-NOTICES.txt'):
            self.check('installed: %s\\%s' % (self.instdir_win, name), lambda name=name: require(
                os.path.isfile(os.path.join(self.instdir, name))))
        self.check('the installed uninstaller is signed and verifies', lambda: require(
            self.verify(os.path.join(self.instdir, 'uninstall.exe'))))
        self.check('the Start-menu shortcut exists', lambda: require(os.path.isfile(self.lnk)))
        if os.path.isfile(self.lnk):
            target, icon = lnk.read(self.lnk)
            self.report.info('shortcut: target %s, icon %s' % (target, icon))
            exe_win = self.instdir_win + '\\VXRTUNE.exe'
            self.check('the shortcut starts the installed VXRTUNE.exe', lambda: require(
                target.lower() == exe_win.lower(), target))
            self.check("the shortcut shows the product's icon (VXRTUNE.exe, icon 0)",
                       lambda: require(icon.lower() == (exe_win + ',0').lower(), icon))
        for name, want in self.entry_values(self.instdir_win):
            self.check('uninstall entry: %s' % name,
                       lambda name=name, want=want: self.expect_entry(name, want))
        self.check('nothing for all users: no entry in HKLM', lambda: require(not self.wine.has_key(
            r'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\VXRTUNE')))
        self.check('nothing for all users: no folder in Program Files', lambda: require(
            not os.path.exists(os.path.join(self.program_files, 'VXRTUNE'))))

    # -- 6. / 8. / 9. a launcher starts and a click extracts a tool ------------------

    def launch_and_click(self, what, exe_win):
        self.s.launcher = exe_win
        home = self.home
        count = len([r for r in home.reports() if r.get('model') == facts.MODELS[0]])
        self.s.park_pointer()
        launched = []

        def appears():
            launched.append(self.s.start_launcher(home, lang='C.UTF-8', timeout=60))
        self.check("%s: the launcher's window appears" % what, appears)
        if not launched:
            self.screen('no-window.png')
            self.s.end_processes()
            return
        launcher = launched[0]
        time.sleep(1)

        def started():
            self.s.click(launcher.window, *MODEL_SPOT)
            wait_started(self.s, home, '%s started' % facts.MODELS[0], lambda: len(
                [r for r in home.reports() if r.get('model') == facts.MODELS[0]]) > count)
        self.check('%s: a click on %s starts its tool' % (what, facts.MODELS[0]), started)
        self.check('%s: the tool is extracted to Documents\\VXR_APP, equal to the bundled one'
                   % what, lambda: require(filecmp.cmp(home.tool_path(facts.MODELS[0]), self.bundled,
                                                       False)))
        reports = [r for r in home.reports() if r.get('model') == facts.MODELS[0]]
        if reports:
            self.wine.kill(reports[-1]['pid'])

        def closes():
            self.s.click(launcher.refresh_window(), *centre(CLOSE))
            launcher.proc.wait(timeout=30)
        self.check('%s: the close button ends the launcher' % what, closes)
        self.s.end_processes()

    # -- 7. uninstall -----------------------------------------------------------

    def gone(self, what):
        self.check('%s: the program folder is gone' % what, lambda: require(
            not os.path.exists(self.instdir)))
        self.check('%s: the Start-menu shortcut is gone' % what, lambda: require(
            not os.path.exists(self.lnk)))
        self.check("%s: the per-model shortcuts and their folder are gone" % what, lambda: require(
            not os.path.exists(self.model_menu)))
        self.check('%s: the uninstall entry is gone' % what, lambda: require(
            not self.wine.has_key(KEY)))

    def check_uninstall(self):
        # A copy in the second tool folder too, read-only as the launcher leaves it.
        self.place_program(self.fallback_win + '\\%s.exe' % facts.MODELS[0], read_only=True)
        # The launcher's event log and report: no tools, so they go with /KEEPTOOLS too.
        log_folder = self.wine.unix_path(self.user_win + r'\AppData\Local\VXRTUNE')
        os.makedirs(log_folder, exist_ok=True)
        for name in ('events.log', 'report.txt'):
            with open(os.path.join(log_folder, name), 'w') as f:
                f.write('{}\n')
        self.run_wine(self.instdir_win + '\\uninstall.exe', '/S', '/KEEPTOOLS', timeout=120)
        self.gone('silent uninstall /KEEPTOOLS')
        self.check('silent uninstall /KEEPTOOLS: the event log and its folder %LOCALAPPDATA%\\VXRTUNE '
                   'are removed', lambda: require(not os.path.exists(log_folder)))
        self.check('silent uninstall /KEEPTOOLS: Documents\\VXR_APP and the copy are kept',
                   lambda: require(os.path.isfile(self.home.tool_path(facts.MODELS[0]))))
        self.check('silent uninstall /KEEPTOOLS: %LOCALAPPDATA%\\VXR_APP and the copy are kept',
                   lambda: require(os.path.isfile(os.path.join(self.fallback, facts.MODELS[0] + '.exe'))))
        self.run_wine(self.setup, '/S', '/MODELSHORTCUTS')
        self.check('installs again after an uninstall', lambda: self.expect_entry(
            'DisplayVersion', self.version))
        self.uninstall_interactively()
        self.gone('uninstall, answering with the default')
        self.check('uninstall, answering with the default: Documents\\VXR_APP is removed, '
                   'read-only copy and all', lambda: require(not os.path.exists(self.vxr_app)))
        self.check('uninstall, answering with the default: %LOCALAPPDATA%\\VXR_APP is removed, '
                   'read-only copy and all', lambda: require(not os.path.exists(self.fallback)))

        self.run_wine(self.setup, '/S')
        # A read-only copy as the launcher leaves it, for the silent uninstall to remove.
        os.makedirs(self.vxr_app, exist_ok=True)
        tool = facts.MODELS[3]
        shutil.copy(self.bundled, self.home.tool_path(tool))
        self.wine.run('attrib', '+R', self.user_win + '\\Documents\\VXR_APP\\%s.exe' % tool, timeout=30)
        self.place_program(self.fallback_win + '\\%s.exe' % tool, read_only=True)
        quiet_string = self.entry('QuietUninstallString') or ''
        self.report.info('QuietUninstallString: ' + quiet_string)
        # Split as Windows would: a quoted path, then the switches.
        parts = re.match(r'^"([^"]*)"\s*(.*)$', quiet_string)
        if parts:
            self.run_wine(parts.group(1), *parts.group(2).split(), timeout=120)
        self.gone('silent uninstall')
        self.check('silent uninstall: Documents\\VXR_APP is removed, read-only copy and all',
                   lambda: require(not os.path.exists(self.vxr_app)))
        self.check('silent uninstall: %LOCALAPPDATA%\\VXR_APP is removed, read-only copy and all',
                   lambda: require(not os.path.exists(self.fallback)))

    def uninstall_interactively(self):
        """The confirmation page, then the question about the tools; Return
        takes each dialog's default button."""
        proc = self.wine.start(self.instdir_win + '\\uninstall.exe',
                               log=open(self.log('uninstall-ui.log'), 'wb'))
        try:
            def asks():
                first = wait_for("the uninstaller's window", lambda: self.windows(UNINSTALL_TITLE),
                                 timeout=60)[0]
                time.sleep(1.5)
                self.press_return(first)  # "Uninstall"
                try:
                    wait_for('the question', lambda: len(self.windows(UNINSTALL_TITLE)) >= 2,
                             timeout=60)
                except CheckFailed:
                    self.screen('uninstall-screen.png')
                    raise
                time.sleep(1)
                self.screen('uninstall-question.png')
                # Without a window manager the message box gets the keyboard
                # only when told.
                self.press_return([w for w in self.windows(UNINSTALL_TITLE) if w.id != first.id][0])
                time.sleep(1.5)
                for window in self.windows(UNINSTALL_TITLE):
                    self.press_return(window)  # "Close"
            self.check('the uninstaller asks about Documents\\VXR_APP', asks)
        finally:
            if not self.wine.wait_idle():
                # A page left open would make every later wait for the
                # prefix's programs wait out its time.
                self.report.info('the uninstaller still ran; its programs were ended')
                self.wine.restart()
            try:
                proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.wine.restart()

    # -- 8. the portable zip --------------------------------------------------------

    def launch_installed(self):
        self.launch_and_click('installed', self.instdir_win + '\\VXRTUNE.exe')

    def check_extracted_read_only(self):
        self.check('the extracted copy is read-only', lambda: require('R' in self.wine.attributes(
            self.user_win + '\\Documents\\VXR_APP\\%s.exe' % facts.MODELS[0])))
