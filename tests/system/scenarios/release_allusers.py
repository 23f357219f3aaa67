"""The setup program for all users under wine: /S /AllUsers installs into
Program Files, with the bundled tools read-only in tools\\, the entry under
HKLM and the shortcuts in the all-users Start menu; beside an installation
for the current user each upgrades and removes its own; a setup for the
current user refuses to add a second VXRTUNE to the Start menu; the machine
policy UseInstalledTools sends a click to the installed tool; and, with a
setup built to see an account without administrator rights (wine's user
always has them), the refusals for lack of them."""

import filecmp
import hashlib
import os
import re
import shutil
import time

from tools.release.tool_signatures import bundled_tools

from .. import facts
from ..checks import require, wait_for
from ..release import lnk
from ..release.manifests import setup_defines
from ..session import wait_started
from .release_base import KEY, MODEL_SPOT, SETUP_TITLE

ALL_USERS_KEY = r'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\VXRTUNE'
ALL_USERS_DIR = 'C:\\Program Files\\VXRTUNE'
ALL_USERS_MENU = 'C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs'
# The machine policies of the launcher (docs/windows.md).
POLICY_KEY = r'HKLM\SOFTWARE\Policies\VXRTUNE'
DEFINES = setup_defines()
EXIT_ELEVATION = int(DEFINES['EXIT_ELEVATION'])
EXIT_ALL_USERS = int(DEFINES['EXIT_ALL_USERS'])
INSTALLED_FILES = ('VXRTUNE.exe', 'uninstall.exe', 'README.txt', 'COPYRIGHT.txt',
                   'THIRD-PARTY-NOTICES.txt')


def exit_code(code):
    """A Windows exit code as a Linux process of wine ends with it: its
    lowest eight bits (740 ends as 228)."""
    return code & 0xFF


def digests(*folders):
    """Path -> SHA-256 of every file under folders."""
    found = {}
    for folder in folders:
        for root, _dirs, files in os.walk(folder):
            for name in files:
                with open(os.path.join(root, name), 'rb') as f:
                    found[os.path.join(root, name)] = hashlib.sha256(f.read()).hexdigest()
    return found


class AllUsersSteps:
    def all_users_paths(self):
        self.all_dir = self.wine.unix_path(ALL_USERS_DIR)
        self.all_menu = self.wine.unix_path(ALL_USERS_MENU)

    def all_users_state(self):
        """What a step must leave as it was: both entries, the files of both
        installations and of both Start menus."""
        state = digests(self.all_dir, self.all_menu, self.instdir, os.path.dirname(self.lnk))
        for key in (KEY, ALL_USERS_KEY):
            state[key] = self.wine.output('reg', 'query', key)
        return state

    def unchanged_since(self, before):
        after = self.all_users_state()
        changed = sorted(k for k in set(before) | set(after) if before.get(k) != after.get(k))
        require(not changed, 'changed: %s' % changed)

    def check_all_users(self):
        """Per user first, then for all users beside it, each upgraded."""
        self.all_users_paths()
        self.run_wine(self.setup, '/S')
        self.check('/S after the uninstalls: installed for the current user again', lambda: require(
            self.entry('InstallLocation') == self.instdir_win))
        code = self.wine.run(self.setup, '/S', '/AllUsers', '/MODELSHORTCUTS', timeout=600).returncode
        self.wine.wait_idle()
        self.check('/S /AllUsers /MODELSHORTCUTS ends with exit code 0',
                   lambda: require(code == 0, 'exit %s' % code))
        self.check_all_users_installation(model_shortcuts=True)
        self.check('beside it the installation for the current user is as it was', lambda: (
            self.expect_entry('InstallLocation', self.instdir_win),
            require(os.path.isfile(self.lnk) and os.path.isfile(
                os.path.join(self.instdir, 'VXRTUNE.exe')))))
        # Each upgrades its own: the read-only tools are written again.
        for switches in (('/S',), ('/S', '/AllUsers')):
            code = self.wine.run(self.setup, *switches, timeout=600).returncode
            self.wine.wait_idle()
            self.check('setup %s again: upgraded, exit code 0' % ' '.join(switches),
                       lambda code=code: require(code == 0, 'exit %s' % code))
        self.check('after both upgrades: one entry each, in its own folder', lambda: (
            self.expect_entry('InstallLocation', self.instdir_win),
            self.expect_entry('InstallLocation', ALL_USERS_DIR, ALL_USERS_KEY)))
        self.check_all_users_installation(model_shortcuts=False)

    def check_all_users_installation(self, model_shortcuts):
        what = 'for all users'
        for name in INSTALLED_FILES:
            self.check('%s: %s\\%s' % (what, ALL_USERS_DIR, name), lambda name=name: require(
                os.path.isfile(os.path.join(self.all_dir, name))))
        self.check('%s: VXRTUNE.exe is the released one' % what, lambda: require(filecmp.cmp(
            os.path.join(self.all_dir, 'VXRTUNE.exe'), self.released_exe, False)))
        tools_dir = os.path.join(self.all_dir, 'tools')
        bundled = bundled_tools(self.build)
        attributes = self.tool_attributes()
        self.check('%s: tools\\ holds the six tools, <model>.exe' % what, lambda: require(
            sorted(os.listdir(tools_dir)) == sorted(m + '.exe' for m in facts.MODELS),
            os.listdir(tools_dir) if os.path.isdir(tools_dir) else 'no ' + tools_dir))
        for name, path in bundled:
            def tool(name=name, path=path):
                installed = os.path.join(tools_dir, name)
                require(filecmp.cmp(installed, path, False), '%s differs from %s' % (installed, path))
                require('R' in attributes.get(name.lower(), ''), 'attributes %r' % attributes)
            self.check('%s: tools\\%s is the bundled tool, byte for byte, read-only' % (what, name),
                       tool)
        values = {k: v[1] for k, v in self.wine.reg_values(ALL_USERS_KEY).items()}
        for name, want in self.entry_values(ALL_USERS_DIR):
            self.check('%s: HKLM uninstall entry: %s' % (what, name), lambda name=name, want=want:
                       require(values.get(name) == want, '%r, not %r' % (values.get(name), want)))
        exe_win = ALL_USERS_DIR + '\\VXRTUNE.exe'

        def shortcut(path, arguments=''):
            link = lnk.read_shortcut(path)
            require(link.target.lower() == exe_win.lower(), 'target ' + link.target)
            require(link.arguments == arguments, 'arguments ' + link.arguments)
            require(link.icon.lower() == (exe_win + ',0').lower(), 'icon ' + link.icon)
        self.check('%s: the all-users Start menu\'s VXRTUNE.lnk starts %s' % (what, exe_win),
                   lambda: shortcut(os.path.join(self.all_menu, 'VXRTUNE.lnk')))
        menu = os.path.join(self.all_menu, 'VXRTUNE')
        if model_shortcuts:
            for model in facts.MODELS:
                self.check('%s, /MODELSHORTCUTS: "VXRTUNE %s" in the all-users Start menu'
                           % (what, model), lambda model=model: shortcut(
                               os.path.join(menu, 'VXRTUNE %s.lnk' % model), '--model ' + model))
        else:
            self.check('%s: an upgrade without /MODELSHORTCUTS takes them away' % what,
                       lambda: require(not os.path.exists(menu)))

    def tool_attributes(self):
        """File name (lower case) -> the attribute letters of each file in
        tools\\, from one attrib (each wine start takes seconds)."""
        found = {}
        for line in self.wine.output('attrib', ALL_USERS_DIR + '\\tools\\*').splitlines():
            letters, drive, path = line.partition(':\\')
            if drive:
                found[path.rsplit('\\', 1)[-1].lower()] = letters[:-1]
        return found

    def launch_all_users(self):
        self.launch_and_click('for all users', ALL_USERS_DIR + '\\VXRTUNE.exe')

    def check_second_entry(self):
        """The installation for the current user removed, the setup for the
        current user refuses to add a second VXRTUNE to the Start menu."""
        quiet_string = self.entry('QuietUninstallString') or ''
        parts = re.match(r'^"([^"]*)"\s*(.*)$', quiet_string)
        before = digests(self.all_dir, self.all_menu)
        if parts:
            self.run_wine(parts.group(1), *parts.group(2).split(), timeout=120)
        self.gone('silent uninstall for the current user beside one for all users')
        self.check('that uninstall leaves the installation for all users as it was', lambda: (
            require(digests(self.all_dir, self.all_menu) == before, 'files changed'),
            self.expect_entry('InstallLocation', ALL_USERS_DIR, ALL_USERS_KEY)))

        state = self.all_users_state()
        code = self.wine.run(self.setup, '/S', timeout=600).returncode
        self.wine.wait_idle()
        self.check('installed for all users only: /S ends with exit code %d (seen as %d)'
                   % (EXIT_ALL_USERS, exit_code(EXIT_ALL_USERS)),
                   lambda: require(code == exit_code(EXIT_ALL_USERS), 'exit %s' % code))
        self.check('installed for all users only: /S changes nothing',
                   lambda: self.unchanged_since(state))
        self.check_refusal_box(self.setup, '/CurrentUser', EXIT_ALL_USERS, 'installer_all_users_en.png',
                               'installed for all users only: setup /CurrentUser says so')
        self.check('installed for all users only: that setup changes nothing',
                   lambda: self.unchanged_since(state))

    def check_refusal_box(self, program, switch, code, shot, what):
        """program with switch shows a message box before any page; Return
        ends it with code."""
        proc = self.wine.start(program, switch, log=open(self.log('refusal.log'), 'ab'))
        try:
            def says():
                box = wait_for('the message box', lambda: self.windows(SETUP_TITLE), timeout=60)[0]
                self.report.info('%s: "%s", %d x %d' % (shot, box.name, box.width, box.height))
                time.sleep(1.5)
                self.shoot(box, shot)
                self.press_return(box)
                got = proc.wait(timeout=60)
                require(got == exit_code(code), 'exit %s, not %d' % (got, exit_code(code)))
            self.check('%s in a message box (%s); OK ends it with exit code %d' % (what, shot, code),
                       says)
        finally:
            self.s.end_processes()
            self.wine.wait_idle()

    def check_all_users_uninstall(self):
        # A user's own copy, as the launcher leaves it: not the installation's.
        kept = self.home.tool_path(facts.MODELS[1])
        os.makedirs(os.path.dirname(kept), exist_ok=True)
        shutil.copy(self.bundled, kept)
        quiet_string = self.entry('QuietUninstallString', ALL_USERS_KEY) or ''
        self.report.info('all users: QuietUninstallString ' + quiet_string)
        parts = re.match(r'^"([^"]*)"\s*(.*)$', quiet_string)
        if parts:
            self.run_wine(parts.group(1), *parts.group(2).split(), timeout=120)
        what = 'silent uninstall for all users'
        self.check('%s: %s is gone, tools\\ and all' % (what, ALL_USERS_DIR),
                   lambda: require(not os.path.exists(self.all_dir), os.listdir(self.all_dir)
                                   if os.path.isdir(self.all_dir) else ''))
        self.check('%s: the HKLM entry is gone' % what,
                   lambda: require(not self.wine.has_key(ALL_USERS_KEY)))
        self.check('%s: the all-users Start menu holds no VXRTUNE' % what, lambda: require(
            not [n for n in os.listdir(self.all_menu) if n.startswith('VXRTUNE')],
            os.listdir(self.all_menu)))
        self.check("%s: the user's own copies in Documents\\VXR_APP are left" % what,
                   lambda: require(os.path.isfile(kept), kept))

    # -- the policy that sends every start to the installed tools -----------------

    def check_installed_tools_policy(self):
        """With HKLM\\SOFTWARE\\Policies\\VXRTUNE UseInstalledTools (REG_DWORD
        1), the launcher for all users starts a model's tool from its tools\\
        folder and copies nothing into Documents\\VXR_APP."""
        model = facts.MODELS[0]
        copy = self.home.tool_path(model)
        if os.path.exists(copy):
            os.remove(copy)  # the folder is writable: the attribute does not matter
        self.wine.set_dword(POLICY_KEY, 'UseInstalledTools', 1)
        self.s.launcher = ALL_USERS_DIR + '\\VXRTUNE.exe'
        self.s.park_pointer()
        count = len([r for r in self.home.reports() if r.get('model') == model])
        try:
            launched = []
            self.check('policy UseInstalledTools: the launcher for all users starts',
                       lambda: launched.append(self.s.start_launcher(self.home, lang='C.UTF-8',
                                                                     timeout=60)))
            if not launched:
                return
            time.sleep(1)
            started = []

            def from_tools():
                self.s.click(launched[0].window, *MODEL_SPOT)
                wait_started(self.s, self.home, '%s started' % model, lambda: len(
                    [r for r in self.home.reports() if r.get('model') == model]) > count)
                report = [r for r in self.home.reports() if r.get('model') == model][-1]
                started.append(report)
                want = '%s\\tools\\%s.exe' % (ALL_USERS_DIR, model)
                got = report.get('program', '').replace('/', '\\')
                require(got.lower() == want.lower(), 'started %s, not %s' % (got, want))
            self.check('policy UseInstalledTools: a click on %s starts tools\\%s.exe'
                       % (model, model), from_tools)
            self.check('policy UseInstalledTools: no copy in Documents\\VXR_APP',
                       lambda: require(not os.path.exists(copy), copy))
            if started:
                self.wine.kill(started[-1]['pid'])
        finally:
            self.s.end_processes()
            self.wine.run('reg', 'delete', POLICY_KEY, '/f', timeout=60)

    # -- without administrator rights (the unpacked lane's prefix) ------------------

    def check_without_rights(self):
        """A setup that sees an account without administrator rights
        (ACCOUNT_TYPE=User): /AllUsers refuses, silently and in a box; its
        uninstaller, standing where the HKLM entry says the installation for
        all users is, refuses too. Each changes nothing."""
        self.all_users_paths()
        setup = self.small_setup('user-account', '1.0.0', '-DACCOUNT_TYPE=User')
        state = digests(self.all_dir, self.all_menu)
        code = self.wine.run(setup, '/S', '/AllUsers', timeout=300).returncode
        self.wine.wait_idle()
        self.check('without administrator rights: /S /AllUsers ends with exit code %d (seen as %d)'
                   % (EXIT_ELEVATION, exit_code(EXIT_ELEVATION)),
                   lambda: require(code == exit_code(EXIT_ELEVATION), 'exit %s' % code))
        self.check('without administrator rights: /AllUsers installs nothing', lambda: require(
            digests(self.all_dir, self.all_menu) == state and not self.wine.has_key(ALL_USERS_KEY)))
        self.check_refusal_box(setup, '/AllUsers', EXIT_ELEVATION, 'installer_needs_admin_en.png',
                               'without administrator rights: setup /AllUsers says so')
        # Its uninstaller, installed for the current user, in the folder an
        # HKLM entry names: it takes itself for the installation for all users.
        self.run_wine(setup, '/S')
        folder_win = self.user_win + r'\AppData\Local\Programs\VXRTUNE'
        self.wine.run('reg', 'add', ALL_USERS_KEY, '/v', 'InstallLocation', '/d', folder_win, '/f',
                      timeout=60)
        state = digests(self.wine.unix_path(folder_win))
        code = self.wine.run(folder_win + '\\uninstall.exe', '/S', '_?=' + folder_win,
                             timeout=300).returncode
        self.wine.wait_idle()
        self.check('without administrator rights: the uninstaller for all users ends with exit '
                   'code %d (seen as %d)' % (EXIT_ELEVATION, exit_code(EXIT_ELEVATION)),
                   lambda: require(code == exit_code(EXIT_ELEVATION), 'exit %s' % code))
        self.check('without administrator rights: that uninstaller removes nothing', lambda: (
            require(digests(self.wine.unix_path(folder_win)) == state, 'files changed'),
            require(self.wine.has_key(KEY) and self.wine.has_key(ALL_USERS_KEY), 'an entry is gone')))
