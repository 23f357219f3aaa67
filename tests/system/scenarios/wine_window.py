"""The Windows VXRTUNE.exe under wine: the executable read back, then one
launcher from its window to its close (looks, clicks and copies, the
language record, a second start, the close), step by step."""

import os
import shutil
import subprocess
import time

from .. import facts
from ..checks import CheckFailed, require, wait_for
from ..digest import md5
from ..geometry import BACKGROUND_SPOT, CLOSE, WINDOW, TITLE, button_rect, centre
from ..pe import imports as pe_imports
from ..pe import resources as pe_resources
from ..session import Launcher, wait_started
from ..shots import pixels
from ..shots.looks import Looks, at_rest


# The left part of the first model's face, clear of its caption.
MODEL_SPOT = (button_rect(0)[0] + 40, button_rect(0)[1] + 32)
# Under wine the artwork passes through GDI: a little more rounding.
TOLERANCE = 10
EXPECTED_PE = {'win32': 'PE32 executable (GUI) Intel 80386',
               'win64': 'PE32+ executable (GUI) x86-64'}
MACHINE = {'win32': 0x14C, 'win64': 0x8664}
# The oldest Windows the launcher runs on; the prefix reports it for the
# scenario's second round (CurrentVersion 6.1).
OLDEST = ('win7', 'Windows 7', '6.1')
CURRENT_VERSION_KEY = r'HKLM\Software\Microsoft\Windows NT\CurrentVersion'


def setting_key(organisation=None):
    """The settings record in the registry: this version's, or that of the
    organisation named (an earlier version's)."""
    return 'HKCU\\Software\\%s\\%s' % (organisation or facts.SETTINGS_ORGANISATION,
                                        facts.SETTINGS_APPLICATION)


def describe(path):
    return subprocess.run(['file', '-b', path], capture_output=True, text=True,
                          timeout=30).stdout.strip()


class WindowSteps:
    """One launcher under wine, driven step by step; each step a check. The
    steps from its window to its close; run_wine adds the others."""

    def __init__(self, session, report, exe, out, linux):
        self.s = session
        self.report = report
        self.exe = exe
        self.out = out
        self.linux = linux
        self.arch = 'win64' if 'PE32+' in describe(exe) else 'win32'
        self.looks = Looks(session.x, tolerance=TOLERANCE)
        self.reference = None
        self.launcher = None
        self.home = None
        self.copy_win = None
        self._copy = None
        self.bundled = self.find_bundled(facts.MODELS[0])

    def find_bundled(self, model):
        """The tool the executable carries, as the build left it beside it
        (or in the folder of supplied tools its configuration names)."""
        supplied = self.supplied_tools()
        if supplied:
            tool = os.path.join(supplied, model + '.exe')
            return tool if os.path.isfile(tool) else None
        found = []
        for folder, _dirs, files in os.walk(os.path.dirname(self.exe)):
            if model + '.exe' in files:
                found.append(os.path.join(folder, model + '.exe'))
        found.sort(key=lambda p: not p.endswith(os.path.join('exe', model + '.exe')))
        return found[0] if found else None

    def supplied_tools(self):
        """VXRTUNE_TOOLS_DIR of the build beside the executable, or None."""
        cache = os.path.join(os.path.dirname(self.exe), 'CMakeCache.txt')
        if not os.path.isfile(cache):
            return None
        with open(cache, encoding='utf-8', errors='replace') as f:
            for line in f:
                if line.startswith('VXRTUNE_TOOLS_DIR:'):
                    return line.split('=', 1)[1].strip() or None
        return None

    def shoot(self, name, win=None):
        image = self.looks.grab_window(win or self.launcher.refresh_window())
        pixels.write_png(os.path.join(self.out, name + '.png'), image)
        return image

    # -- 1. the executable ------------------------------------------------------

    def check_executable(self):
        desc = describe(self.exe)
        self.report.info('file: ' + desc)
        self.report.verdict(EXPECTED_PE[self.arch] in desc,
                            'GUI-subsystem executable: ' + EXPECTED_PE[self.arch])
        pe_resources.check_resources(self.exe, facts.VERSION, self.report.verdict)
        self.check_windows7_imports()

    def check_windows7_imports(self):
        """The launcher and every bundled tool load on Windows 7: nothing in
        their import tables that it lacks, the tools of the launcher's width
        and with its manifest; and the check itself refuses a program built
        for Windows 8."""
        machine = MACHINE[self.arch]
        pe_imports.check_imports(self.exe, self.report.verdict, machine)
        manifest = pe_resources.manifest_of(
            pe_resources.read_pe(self.exe, ['IMAGE_DIRECTORY_ENTRY_RESOURCE']))
        for model in facts.MODELS:
            tool = self.find_bundled(model)
            if tool is None:
                self.report.verdict(False, 'bundled tool %s.exe found beside the executable' % model)
                continue
            pe_imports.check_imports(tool, self.report.verdict, machine)
            own = pe_resources.manifest_of(pe_resources.read_pe(tool, ['IMAGE_DIRECTORY_ENTRY_RESOURCE']))
            if not self.supplied_tools():
                # Demo tools: built here, with the launcher's manifest.
                self.report.verdict(own is not None and own == manifest,
                                    '%s.exe carries the launcher\'s manifest' % model)
        pe_imports.probe(self.report.verdict)

    # -- 2. start, window, looks ---------------------------------------------

    def take_reference(self):
        """The Linux build on the same X server, alone on the screen."""
        if not (self.linux and os.access(self.linux, os.X_OK)):
            self.report.info('no Linux build at %s; comparing with the artwork only' % self.linux)
            return
        self.s.park_pointer()
        try:
            launcher = self.s.start_launcher(self.s.new_home('linux'), lang='en_US.UTF-8',
                                             program=self.linux, timeout=30)
            self.looks.expect(launcher.window, at_rest())
            self.reference = self.shoot('linux-window', launcher.window)
        except CheckFailed as exc:
            self.report.info('the Linux build gave no reference (%s); the artwork only' % exc)
        self.s.end_processes()

    def start(self):
        self.s.park_pointer()
        began = time.monotonic()
        # Qt's debug output to stderr instead of OutputDebugString, so the
        # folder-creation line can be read back.
        self.launcher = self.s.start_launcher(
            self.home, lang='en_US.UTF-8', timeout=60,
            extra_env={'QT_FORCE_STDERR_LOGGING': '1', 'QT_LOGGING_RULES': '*.debug=true'})
        self.report.info('window after %.0f s' % (time.monotonic() - began))

    def check_size(self):
        win = self.launcher.window
        require((win.width, win.height) == WINDOW, 'window is %dx%d' % (win.width, win.height))

    def check_title(self):
        require(self.launcher.window.name == TITLE, 'titled %r' % self.launcher.window.name)

    def check_looks(self, row):
        self.looks.expect(self.launcher.window, [row], timeout=10, reference=self.reference)

    def note_differences(self):
        """For information only: text is drawn with other fonts, so some
        pixels always differ; the share and the bounding box say where."""
        # Wine paints a window well after mapping it: wait for the artwork
        # (the looks checks below say what is wrong if it never comes).
        try:
            self.looks.expect(self.launcher.window, at_rest(), timeout=30)
        except CheckFailed:
            pass
        time.sleep(1)  # the first paint settles
        shot = self.shoot('wine-window')
        shutil.copy(os.path.join(self.out, 'wine-window.png'), '/tmp/wine-window.png')
        if self.reference is None:
            return
        diff, box = 0, [shot.width, shot.height, -1, -1]
        for y, (row, ref) in enumerate(zip(shot.rows, self.reference.rows)):
            for x, (a, b) in enumerate(zip(row, ref)):
                if pixels.distance(a, b) > TOLERANCE:
                    diff += 1
                    box = [min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y)]
        where = 'nowhere' if diff == 0 else 'within x %d-%d, y %d-%d' % (box[0], box[2], box[1],
                                                                        box[3])
        self.report.info('%.2f%% of the window\'s pixels differ from the Linux build (%s)'
                         % (100.0 * diff / (shot.width * shot.height), where))

    # -- 3. / 4. clicks on a model ---------------------------------------------

    @property
    def copy(self):
        # Each wine program takes seconds here: ask once.
        if self._copy is None:
            self._copy = self.s.wine.unix_path(self.copy_win)
        return self._copy

    def click_model(self, count):
        win = self.launcher.window
        self.s.point(win, *MODEL_SPOT)
        time.sleep(0.3)
        if count == 0:
            self.shoot('wine-hover')
        self.s.click(win, *MODEL_SPOT)
        wait_started(self.s, self.home, '%s started' % facts.MODELS[0], lambda: len(self.reports()) > count)
        self.s.park_pointer()

    def reports(self):
        return [r for r in self.home.reports() if r.get('model') == facts.MODELS[0]]

    def check_first_click(self):
        self.click_model(0)

    def check_argument(self):
        args = self.reports()[-1].get('args')
        require(args == [self.copy_win.replace('\\', '/')], 'arguments %s' % args)

    def check_copy_exists(self):
        require(os.path.isfile(self.copy), 'nothing at %s' % self.copy)

    def check_copy_equal(self):
        require(self.bundled and md5(self.copy) == md5(self.bundled),
                'differs from %s' % self.bundled)

    def check_read_only(self):
        attributes = self.s.wine.attributes(self.copy_win)
        require('R' in attributes, 'attrib shows %r' % attributes)

    def check_not_writable(self):
        mode = os.stat(self.copy).st_mode
        require(not mode & 0o222, 'mode %o' % mode)

    def check_debug_line(self):
        found = [line for line in self.launcher.log().splitlines() if '新建目录是否成功 true' in line]
        if found:
            self.report.verdict(True, 'debug line on creating the folder ends in "true"')
        else:
            # Debian's wine passes no stderr or debug output of a GUI process
            # on, so this is reported, not failed.
            self.report.info('debug line on creating the folder not captured')

    def outdate_copy(self):
        """The running tool holds its file: end it, then spoil the copy."""
        wine = self.s.wine
        wine.kill(self.reports()[-1]['pid'])
        wait_for('the tool to end', lambda: facts.MODELS[0].lower() + '.exe' not in
                 wine.output('tasklist').lower(), timeout=15)
        wine.run('attrib', '-R', self.copy_win, timeout=30)
        with open(self.copy, 'w') as f:
            f.write('outdated copy\n')
        wine.run('attrib', '+R', self.copy_win, timeout=30)
        self.outdated = md5(self.copy)

    def check_second_click(self):
        self.outdate_copy()
        self.click_model(len(self.reports()))

    def check_replaced(self):
        require(md5(self.copy) != self.outdated, 'the outdated copy is still there')

    # -- 5. language --------------------------------------------------------------

    def lang(self):
        return self.s.wine.reg_value(setting_key(), 'Lang')

    def check_no_record(self):
        require(self.lang() is None, 'found %s' % (self.lang(),))

    def toggle(self, number, code):
        """Right-click on an empty spot, then the menu's first entry."""
        win = self.launcher.window
        self.s.click(win, *BACKGROUND_SPOT, button=3)
        try:
            wait_for('the menu', lambda: self.launcher.windows(), timeout=5)
        except CheckFailed:
            pass  # the menu is found by where it opens, below
        time.sleep(0.5)
        self.shoot('wine-menu-%d' % number)
        self.s.point(win, BACKGROUND_SPOT[0] + 30, BACKGROUND_SPOT[1] + 12)
        time.sleep(0.3)
        self.s.xdotool('click', 1)
        want = ('REG_DWORD', '0x%x' % code)
        wait_for('Lang = %d as REG_DWORD' % code, lambda: self.lang() == want, timeout=30,
                 fail=lambda: 'got %s' % (self.lang(),))
        self.s.park_pointer()

    # -- 6. close -------------------------------------------------------------

    def check_close(self):
        self.s.click(self.launcher.window, *centre(CLOSE))
        try:
            code = self.launcher.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            raise CheckFailed('still running 30 s after the click')
        require(code == 0, 'exit code %s' % code)

    # -- 7. one window; the language of an earlier version ----------------------

    def check_second_start(self):
        second = Launcher(self.s, self.home, 'en_US.UTF-8')
        try:
            code = second.proc.wait(timeout=60)
        except subprocess.TimeoutExpired:
            raise CheckFailed('still running after 60 s')
        require(code == 0, 'exit code %s' % code)
        require(len(self.s.x.visible(name=TITLE)) == 1, 'windows: %s' % self.s.x.visible(name=TITLE))
        wine = self.s.wine
        lock = wine.unix_path(wine.user_folder + r'\AppData\Local\VXRTUNE\launcher.lock')
        require(os.path.isfile(lock), 'no lock file at %s' % lock)
        # Taken by the running launcher (a start that gave up waiting would leave it).
        request = os.path.join(os.path.dirname(lock), 'show.request')
        require(not os.path.exists(request), 'the request to show the window was not taken')

    def check_earlier_choice(self):
        """Chinese stored by V1.13 only: the first start on an English system
        stores it in this version's record."""
        earlier = setting_key(facts.NAME + ' V1.13')
        self.s.wine.run('reg', 'delete', setting_key(), '/f')
        self.s.wine.set_dword(earlier, 'Lang', 2)
        try:
            self.launcher = self.s.start_launcher(self.home, lang='en_US.UTF-8', timeout=60)
            wait_for('Lang = 2 in this version\'s record',
                     lambda: self.lang() == ('REG_DWORD', '0x2'),
                     timeout=30, fail=lambda: 'got %s' % (self.lang(),))
        finally:
            # The later checks start without a choice, as the first ones did.
            for key in (earlier, setting_key()):
                self.s.wine.run('reg', 'delete', key, '/f')

    # -- the table --------------------------------------------------------------

    def steps(self):
        """What is checked after the window appeared, in order: one launcher
        runs through all of them."""
        return [
            ('window is 1000 x 600', self.check_size),
            ('window title is exactly VXRTUNE', self.check_title),
        ] + [
            ('looks: %s' % row[0], lambda row=row: self.check_looks(row)) for row in at_rest()
        ] + [
            ('%s tool started after the first click' % facts.MODELS[0], self.check_first_click),
            ('started with its own path as the only argument', self.check_argument),
            ('copy exists in Documents\\VXR_APP', self.check_copy_exists),
            ('copy equals the bundled tool (MD5)', self.check_copy_equal),
            ('copy has the read-only attribute', self.check_read_only),
            ('copy is not writable on disk', self.check_not_writable),
            ('debug line on creating the folder', self.check_debug_line),
            ('%s tool started after the second click' % facts.MODELS[0], self.check_second_click),
            ('outdated copy replaced', self.check_replaced),
            ('replacement equals the bundled tool (MD5)', self.check_copy_equal),
            ('replacement has the read-only attribute', self.check_read_only),
            ('no language record before the first toggle', self.check_no_record),
            ('first toggle (English -> Chinese) stores Lang = 2 as REG_DWORD',
             lambda: self.toggle(1, 2)),
            ('second toggle (Chinese -> English) stores Lang = 1 as REG_DWORD',
             lambda: self.toggle(2, 1)),
            ('a second start ends with exit code 0, one window', self.check_second_start),
            ('close button ends the process with exit code 0', self.check_close),
            ("V1.13's language choice taken over at the first start", self.check_earlier_choice),
        ]

    def scenario(self, prefix=''):
        """One launcher from start to close; prefix: before each check's name."""
        self.launcher = None
        self.report.run(prefix + 'a window titled "VXRTUNE" appears', self.start, self.s, end=False)
        if self.launcher is None or self.launcher.window is None:
            return  # nothing more to see
        if not prefix:
            try:
                self.note_differences()
            except Exception as exc:  # a screenshot is no check
                self.report.info('no screenshot: %s' % exc)
        for name, step in self.steps():
            self.report.run(prefix + name, step, self.s, end=False)

    def check_reported_version(self, number):
        got = self.s.wine.reg_value(CURRENT_VERSION_KEY, 'CurrentVersion')
        require(got is not None and got[1] == number, 'CurrentVersion %s' % (got,))
