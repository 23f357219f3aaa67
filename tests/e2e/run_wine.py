#!/usr/bin/env python3
"""The Windows VXRTUNE.exe under wine, on a private X server with a private
home and wine prefix, checked for what a user would see and get:

  1. the executable: 32-bit GUI subsystem, icon IDI_ICON1, the version
     record and the application manifest read back with pefile; its import
     table and each bundled tool's hold nothing Windows 7 lacks, the tools
     are 32-bit and carry the launcher's manifest (pe_imports.py, and its
     probe: a program built for Windows 8 is refused);
  2. the window appears, titled "VXRTUNE", 1000 x 600, with the artwork
     where the Linux build has it and the Linux build's colours there
     (screenshot in OUT/wine-window.png and /tmp/wine-window.png);
  3. a click on a model extracts its tool into the wine user's
     Documents\\VXR_APP, read-only, and starts it with its own path;
  4. a second click with an outdated (read-only) copy clears the attribute,
     replaces the copy and starts it again;
  5. right-click on the window opens the menu; its first entry toggles the
     language and writes Lang into the settings record's registry key
     (HKCU\\Software\\<organisation>\\<application>) as a DWORD, twice;
  6. the close button ends the process with exit code 0;
  7. a second start while it runs ends with exit code 0, leaving one window,
     and the lock lives in the user's local application data; a language
     chosen with V1.13 is taken over by this version's first start;
  8. steps 2 to 6 once more with the prefix reporting Windows 7: beside
     the others, on an X server and in a fresh prefix of their own
     (screenshots in OUT/win7);
  9. the event log names the clicks of the first round (a start, a fallback,
     --model) and a failed start, whose box leaves the diagnostic report
     beside it; --report prints it, exit code 0 (the text in
     OUT/wine-report.txt).

    run_wine.py [path/to/VXRTUNE.exe] [--linux build/VXRTUNE] [--out DIR] [--keep]

A 64-bit build (build-windows.sh --arch x86_64) runs under wine64 in a
64-bit prefix. Closes with "wine: N passed, N failed".
"""

import argparse
import hashlib
import json
import os
import shutil
import subprocess
import sys
import time
import traceback

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pe_imports  # noqa: E402
import pe_resources  # noqa: E402
import pixels  # noqa: E402
import facts  # noqa: E402
from geometry import (BACKGROUND_SPOT, CLOSE, WAITING_LABEL, WINDOW, TITLE,  # noqa: E402
                      button_rect, centre)
from harness import (CheckFailed, Launcher, Reporter, Session, _remove_tree, alongside,  # noqa: E402
                     wait_for)
from looks import Looks, at_rest  # noqa: E402

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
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


def require(ok, message):
    if not ok:
        raise CheckFailed(message)


def md5(path):
    with open(path, 'rb') as f:
        return hashlib.md5(f.read()).hexdigest()


def describe(path):
    return subprocess.run(['file', '-b', path], capture_output=True, text=True,
                          timeout=30).stdout.strip()


class WineChecks:
    """One launcher under wine, driven step by step; each step a check."""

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
        wait_for('%s started' % facts.MODELS[0], lambda: len(self.reports()) > count, timeout=60)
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

    # -- 8. when Windows says no ---------------------------------------------------

    def refusals(self):
        """A running tool whose copy is outdated, then a Documents folder that
        refuses the launcher; each with a launcher of its own."""
        for name, step in (
                ('a running tool with an outdated copy: the box asks to close it, the copy '
                 'keeps its R attribute', self.check_running_copy),
                ('Documents refusing writes: the tool starts from the local data folder',
                 self.check_documents_refused),
                ('--model %s starts that tool without the window, exit code 0' % facts.MODELS[3],
                 self.check_model_option),
                ('the waiting label goes when the started tool shows its window',
                 self.check_label_until_window),
                ('a held copy: a second handle can neither rename, remove nor rewrite it',
                 self.check_held_copy)):
            self.report.run(name, step, self.s, end=False)

    def check_held_copy(self):
        """The copy as a click leaves it before the start, held, and the
        system's answer to a second handle: heldcopyprobe.exe, built beside
        the launcher from the launcher's own file work."""
        probe = os.path.join(os.path.dirname(self.exe), 'heldcopyprobe.exe')
        require(os.path.isfile(probe), 'no %s (built with the launcher)' % probe)
        wine = self.s.wine
        copy_win = '%s\\Documents\\held-copy\\%s.exe' % (wine.user_folder, facts.MODELS[0])
        result = wine.run(probe, wine.windows_path(self.bundled), copy_win, timeout=120)
        said = [line for line in result.stdout.decode('utf-8', 'replace').splitlines()
                if line.startswith('held copy:')]
        for line in said:
            self.report.info(line.strip())
        require(result.returncode == 0, '; '.join(said) or 'exit code %d' % result.returncode)

    def check_label_until_window(self):
        """Windows lets the launcher see the tool's first window: the label
        goes then, not 3 s after the start."""
        self.clean_start()
        win = self.launcher.window
        index = 1
        model = facts.MODELS[index]
        red = lambda rgb: rgb[0] > 170 and rgb[1] < 70 and rgb[2] < 70  # noqa: E731
        label_up = lambda: self.looks.count_pixels(win, WAITING_LABEL, red) > 0  # noqa: E731
        self.s.click(win, *centre(button_rect(index)))
        self.s.park_pointer()
        reported = tool_shown = label_gone = None
        deadline = time.monotonic() + 60
        while label_gone is None and time.monotonic() < deadline:
            now = time.monotonic()
            if reported is None and any(r.get('model') == model for r in self.home.reports()):
                reported = now
            if tool_shown is None and self.s.x.visible(name=model):
                tool_shown = now
            if reported is not None and not label_up():
                label_gone = time.monotonic()
            time.sleep(0.05)
        require(reported is not None and label_gone is not None, 'the tool did not start')
        self.report.info('tool started, its window after %s s, the label gone after %.1f s'
                         % ('%.1f' % (tool_shown - reported) if tool_shown else '-',
                            label_gone - reported))
        if tool_shown is None or tool_shown - reported > 2.0:
            self.report.info('the tool took too long to show its window to tell')
            return
        require(label_gone - tool_shown < 1.0 and label_gone - reported < 2.8,
                'the label stayed after the tool window showed')

    def check_model_option(self):
        self.s.end_processes()
        model = facts.MODELS[3]
        run = Launcher(self.s, self.home, 'en_US.UTF-8', args=['--model', model])
        deadline = time.monotonic() + 120
        while run.proc.poll() is None and time.monotonic() < deadline:
            require(not self.s.x.visible(name=TITLE), 'the launcher window showed')
            time.sleep(0.2)
        require(run.proc.poll() == 0, 'exit code %s' % run.proc.poll())
        started = wait_for('%s started' % model, lambda: [
            r for r in self.home.reports() if r.get('model') == model], timeout=60)
        copy_win = '%s\\Documents\\VXR_APP\\%s.exe' % (self.s.wine.user_folder, model)
        require(started[-1].get('args') == [copy_win.replace('\\', '/')],
                'arguments %s' % started[-1].get('args'))
        require(md5(self.s.wine.unix_path(copy_win)) == md5(self.find_bundled(model)),
                'the copy differs from the bundled tool')

    def clean_start(self):
        """A launcher in the prefix's default state, without the earlier tools."""
        self.s.end_processes()
        self.s.wine.restart()
        for path in (self.home.tool_folder, self.home.report):
            if os.path.isdir(path):
                _remove_tree(path)
            elif os.path.exists(path):
                os.remove(path)
        self.start()

    def check_running_copy(self):
        # Another program runs under the copy's name: the copy differs from
        # the bundle entry, and Windows keeps a running program's file.
        wine = self.s.wine
        self.clean_start()
        other_model = facts.MODELS[1]
        other = self.find_bundled(other_model)
        os.makedirs(os.path.dirname(self.copy), exist_ok=True)
        shutil.copyfile(other, self.copy)
        wine.run('attrib', '+R', self.copy_win, timeout=30)
        running = wine.start(self.copy_win, env={'VXR_DEMO_REPORT': self.home.report})
        wait_for('the outdated copy to run', lambda: any(
            r.get('model') == other_model for r in self.home.reports()), timeout=60)
        self.s.click(self.launcher.window, *MODEL_SPOT)
        self.s.park_pointer()
        boxes = []
        try:
            # Titled in whichever language the earlier checks left chosen.
            boxes = wait_for('the error box', lambda: self.launcher.windows(name='Error')
                             + self.launcher.windows(name='错误'), timeout=30)
        except CheckFailed:
            pass
        if not boxes:
            # Wine lets a running program's file be replaced, as Windows does
            # not: the unit tests prove the box through the click's seam.
            require(md5(self.copy) == md5(self.bundled) or self.reports(),
                    'neither a box nor a replaced copy')
            self.report.info('wine let the running copy be replaced (no box to see here)')
        else:
            # The running tool's window may stand over it.
            self.s.xdotool('windowraise', str(boxes[0].id))
            time.sleep(0.5)
            self.shoot('wine-tool-in-use', boxes[0])
            self.s.key_to(boxes[0], 'Return')
            require(md5(self.copy) == md5(other), 'the running copy was changed')
            attributes = wine.attributes(self.copy_win)
            require('R' in attributes, 'attrib shows %r' % attributes)
            require(not self.reports(), 'a tool was started: %s' % self.reports())
        running.kill()

    def check_documents_refused(self):
        # A Documents folder below /sys: creating anything there is refused
        # for every user, root included (EPERM, "access denied" in wine).
        refusing = '/sys/vxrtune-documents'
        try:
            os.mkdir(refusing)
            os.rmdir(refusing)
            self.report.info('%s takes new folders here; not checked' % refusing)
            return
        except OSError:
            pass
        wine = self.s.wine
        key = r'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders'
        before = wine.reg_value(key, 'Personal')
        wine.run('reg', 'add', key, '/v', 'Personal', '/t', 'REG_EXPAND_SZ', '/d',
                 wine.windows_path(refusing), '/f', timeout=60)
        try:
            self.clean_start()
            self.s.click(self.launcher.window, *MODEL_SPOT)
            wait_for('%s started' % facts.MODELS[0], lambda: self.reports(), timeout=60)
            self.s.park_pointer()
            fallback_win = '%s\\AppData\\Local\\VXR_APP\\%s.exe' % (wine.user_folder, facts.MODELS[0])
            args = self.reports()[-1].get('args')
            require(args == [fallback_win.replace('\\', '/')], 'arguments %s' % args)
            fallback = wine.unix_path(fallback_win)
            require(md5(fallback) == md5(self.bundled), 'the copy differs from the bundled tool')
            attributes = wine.attributes(fallback_win)
            require('R' in attributes, 'attrib shows %r' % attributes)
            require(not self.launcher.windows(name='Error') and not self.launcher.windows(name='错误'),
                    'an error box showed')
        finally:
            self.s.end_processes()
            if before:
                wine.run('reg', 'add', key, '/v', 'Personal', '/t', before[0], '/d', before[1],
                         '/f', timeout=60)

    # -- 9. the event log and the diagnostic report ------------------------------

    def log_checks(self):
        """What the clicks so far left in the event log, a failed start's line
        and its box's report, and --report; after refusals()."""
        for name, step in (
                ('a failed start: its line ends the event log, its box leaves the report',
                 self.check_failed_start_logged),
                ('the event log: every line parses; a start, a fallback and --model named',
                 self.check_event_log),
                ('--report prints the report, names its file, exit code 0', self.check_report_option)):
            self.report.run(name, step, self.s, end=False)

    def log_file(self, name):
        return self.s.wine.unix_path(self.s.wine.user_folder + '\\AppData\\Local\\VXRTUNE\\' + name)

    def events(self):
        with open(self.log_file('events.log'), encoding='utf-8') as f:
            return [json.loads(line) for line in f.read().split('\n') if line]

    def check_failed_start_logged(self):
        self.clean_start()
        # A file named VXR_APP in Documents: the box, whatever the language.
        os.makedirs(self.home.documents, exist_ok=True)
        with open(self.home.tool_folder, 'w') as f:
            f.write('not a folder\n')
        try:
            self.s.click(self.launcher.window, *MODEL_SPOT)
            self.s.park_pointer()
            box = wait_for('the error box', lambda: self.launcher.windows(name='Error')
                           + self.launcher.windows(name='错误'), timeout=60)[0]
            with open(self.log_file('report.txt'), encoding='utf-8') as f:
                report = f.read()
            self.s.key_to(box, 'Return')
        finally:
            os.remove(self.home.tool_folder)
        last = self.events()[-1]
        require(last.get('model') == facts.MODELS[0] and last.get('via') == 'window'
                and last.get('start') == {'result': 'not-tried', 'cause': 'folder-is-file'},
                'the last line is %s' % last)
        require(report.rstrip('\n').split('\n')[-1] == json.dumps(last, separators=(',', ':'),
                                                                 ensure_ascii=False),
                'the report does not end with the failed start\'s line')

    def check_event_log(self):
        events = self.events()
        fallback = self.s.wine.user_folder + '\\AppData\\Local\\VXR_APP\\'
        documents = self.s.wine.user_folder + '\\Documents\\VXR_APP\\'
        started = [e for e in events if e.get('start', {}).get('result') == 'started']
        require(any(e.get('folder', '').lower() == documents.lower()
                    and e['files'].get('result') == 'written' for e in started),
                'no start after a copy written in Documents')
        require(any(e.get('folder', '').lower() == fallback.lower() and 'documents' in e
                    and e['documents'].get('result') == 'refused' for e in started),
                'no start from the fallback folder after Documents refused')
        require(any(e.get('via') == 'command' and e.get('model') == facts.MODELS[3] for e in started),
                'no --model %s line' % facts.MODELS[3])
        self.report.info('%d lines in the event log; the fallback\'s: %s' % (len(events), next(
            json.dumps(e, ensure_ascii=False) for e in started if 'documents' in e)))

    def check_report_option(self):
        self.s.end_processes()
        run = Launcher(self.s, self.home, 'en_US.UTF-8', args=['--report'])
        try:
            code = run.proc.wait(timeout=180)
        except subprocess.TimeoutExpired:
            raise CheckFailed('--report still runs after 180 s')
        require(code == 0, 'exit code %s' % code)
        with open(self.log_file('report.txt'), encoding='utf-8') as f:
            report = f.read()
        with open(os.path.join(self.out, 'wine-report.txt'), 'w', encoding='utf-8') as f:
            f.write(report)
        require(report.startswith('VXRTUNE diagnostic report\n'), 'the report begins %r' % report[:80])
        require('launcher 32-bit' in report or self.arch == 'win64', 'not told as 32-bit')
        for model in facts.MODELS:
            require('\n%s (bundled MD5 ' % model in report, '%s not in the report' % model)
        printed = run.log()
        if report in printed.replace('\r\n', '\n'):
            require('report.txt' in printed, 'the printed report does not name its file')
        else:
            # Whether a GUI program's output reaches the terminal is wine's.
            self.report.info('the printed report was not captured; the file holds it')
        self.report.info('the report, as written (also in %s/wine-report.txt):\n%s'
                         % (self.out, report))

    def check_reported_version(self, number):
        got = self.s.wine.reg_value(CURRENT_VERSION_KEY, 'CurrentVersion')
        require(got is not None and got[1] == number, 'CurrentVersion %s' % (got,))

    def run(self):
        """The executable and the Linux build's looks first; then the first
        round and the refusals here, the round under the oldest Windows
        beside it (alongside)."""
        self.check_executable()
        self.take_reference()
        alongside(self.report, self.first_round, self.oldest_round)

    def start_wine(self, name):
        """A home of its own and a fresh prefix for it."""
        self.home = self.s.new_home(name)
        wine = self.s.start_wine(self.home, self.arch)
        self.copy_win = '%s\\Documents\\VXR_APP\\%s.exe' % (wine.user_folder, facts.MODELS[0])
        return wine

    def first_round(self):
        wine = self.start_wine('wine')
        self.report.info('%s (%s) on %s' % (wine.output('--version').strip(), self.arch,
                                            self.s.display))
        self.scenario()
        self.refusals()
        self.log_checks()

    def oldest_round(self, report):
        """Steps 2 to 6 with the prefix reporting the oldest Windows, on an X
        server and in a fresh prefix of their own (screenshots in OUT/win7);
        the Linux build's looks are the ones taken before."""
        version, name, number = OLDEST
        session = Session(self.s.launcher, None, None, keep=self.s.keep)
        try:
            session.start_x()
            out = os.path.join(self.out, version)
            os.makedirs(out, exist_ok=True)
            checks = WineChecks(session, report, self.exe, out, self.linux)
            checks.reference = self.reference
            checks.start_wine('wine-' + version).set_windows_version(version)
            report.run('the prefix reports %s (CurrentVersion %s)' % (name, number),
                       lambda: checks.check_reported_version(number), session, end=False)
            checks.scenario(name + ': ')
        finally:
            session.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('exe', nargs='?', default=os.path.join(SOURCE, 'build-win', 'VXRTUNE.exe'))
    parser.add_argument('--linux', default=os.environ.get('VXRTUNE_LINUX_EXE',
                                                          os.path.join(SOURCE, 'build', 'VXRTUNE')),
                        help='the Linux build to compare the looks with')
    parser.add_argument('--out', default=os.environ.get('OUT', '/tmp/vxrtune-wine-checks'),
                        help='folder for the screenshots')
    parser.add_argument('--keep', action='store_true',
                        default=os.environ.get('VXRTUNE_KEEP_PREFIX') == '1',
                        help='keep the session folder (prefix included) for a look')
    args = parser.parse_args()
    if not os.path.isfile(args.exe):
        print('no executable at %s (run tools/windows/build-windows.sh first)' % args.exe)
        return 2
    facts.load_beside(args.exe)
    shutil.rmtree(args.out, ignore_errors=True)
    os.makedirs(args.out)

    session = Session(os.path.realpath(args.exe), None, None, keep=args.keep)
    report = Reporter()
    try:
        session.start_x()
        WineChecks(session, report, session.launcher, args.out, args.linux).run()
    except Exception as exc:  # the count must still show that the run broke off
        traceback.print_exc()
        report.verdict(False, 'the checks ran to their end (%s)' % exc)
    finally:
        session.close()
        print('screenshots in %s' % args.out + ('; kept %s' % session.root if args.keep else ''))
    return report.summary('wine')


if __name__ == '__main__':
    sys.exit(main())
