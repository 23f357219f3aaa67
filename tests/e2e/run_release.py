#!/usr/bin/env python3
"""Makes a signed release with tools/release.sh and checks what a Windows
user gets from it, under wine on a private X server, home and prefix:

  1. release.sh, signing with a self-signed certificate made here: the four
     artefacts, one version everywhere, SHA256SUMS, the notices, the relink
     kit's content (release_files.py); the winget and Scoop manifests
     against their schemas and the artefacts (package_manifests.py); the
     bundled tools' signatures in README.txt and the release's output, and
     the list with one tool signed by the test certificate
     (tool_signature_checks.py); the password appears in no log, no
     artefact and no process's command line;
  2. every signature (VXRTUNE.exe in the zip, the setup program, the
     installed uninstaller) passes osslsigncode verify; a wrong password
     stops the release before it writes anything; sign.sh's time-stamp
     server (timestamp_checks.py);
  3. the installer's window (screenshots of its first three pages in OUT,
     the first also as /tmp/vxrtune-installer.png): its welcome page shows
     the picture drawn from the logo (resources/SetupWelcome.bmp), and the
     setup program wears the product's icon;
  4. an older version installed silently; while it, or a tool in one of the
     launcher's tool folders, runs, the setup asks to close it (Retry asks
     again, Cancel ends it with exit code 2, Retry once it is closed goes
     on) and a silent setup ends with exit code 2, changing nothing; then
     this one over it, beside a program of the same name elsewhere: upgraded
     in place (one entry, the new version, the new executable);
  5. the installed uninstaller wears the product's icon; the Start-menu
     shortcut (target and icon) and the uninstall entry in
     HKCU; nothing in HKLM or Program Files; the setup and the uninstaller
     in English, and in Simplified Chinese under a Chinese locale
     (screenshots, also in --shots DIR); the per-model shortcuts: none by
     default, six with /MODELSHORTCUTS (target, arguments, icon), gone
     again after an upgrade without it; the uninstaller refuses silently
     (exit code 2, nothing changed) while the launcher or a tool runs;
  6. the installed launcher starts and a click extracts a tool;
  7. silent uninstall with /KEEPTOOLS keeps Documents\\VXR_APP and
     %LOCALAPPDATA%\\VXR_APP; the interactive uninstaller asks about them
     and by default removes both; a plain silent uninstall
     (QuietUninstallString) removes both; read-only copies included; each
     leaves no program folder, shortcut (the per-model ones included) or
     entry;
  8. the portable zip's launcher runs from a folder named with a space and
     Chinese characters, and extracts and starts a tool;
  9. the relink zip links again against the cached toolkit and the result
     starts.

Steps 2, 8 and 9 need no installation: they run beside 3 to 7, on an X
server and in a wine prefix of their own, and their lines follow.

    run_release.py [BUILD_DIR] [--out DIR] [--shots DIR] [--keep]

Closes with "release: N passed, N failed".
"""

import argparse
import filecmp
import glob
import hashlib
import os
import re
import secrets
import shutil
import subprocess
import sys
import threading
import time
import traceback
import zipfile

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import lnk  # noqa: E402
import package_manifests  # noqa: E402
import pe_imports  # noqa: E402
import pe_resources  # noqa: E402
import pixels  # noqa: E402
import release_files  # noqa: E402
import facts  # noqa: E402
import timestamp_checks  # noqa: E402
import tool_signature_checks  # noqa: E402
from geometry import CLOSE, button_rect, centre  # noqa: E402
from harness import CheckFailed, Reporter, Session, alongside, wait_for  # noqa: E402
from version_record import strings as version_strings  # noqa: E402  (path set by release_files)

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
CACHE = os.environ.get('VXRTUNE_CACHE', '/var/cache/vxrtune')
UNINSTALL = r'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall'
KEY = UNINSTALL + r'\VXRTUNE'
# English or Chinese; NSIS's English caption of the uninstaller ends in a blank.
SETUP_TITLE = re.compile(r'^VXRTUNE .* (Setup|安装)$')
UNINSTALL_TITLE = re.compile(r'^VXRTUNE .* (Uninstall|卸载) *$')
# The languages of the setup program: the locale, the captions' last words
# (setup, uninstaller) and the screenshots' names.
LANGUAGES = (('C.UTF-8', 'Setup', 'Uninstall', 'installer_en.png', 'uninstaller_en.png'),
             ('zh_CN.UTF-8', '安装', '卸载', 'installer_zh.png', 'uninstaller_zh.png'))
EXIT_RUNNING = 2  # a silent setup or uninstaller that found our programs running
PORTABLE_WIN = 'C:\\VXRTUNE 便携版'
MODEL_SPOT = centre(button_rect(0))
# The welcome page's picture and the panel NSIS stretches it into: 109 x 193
# dialog units, 164 x 314 pixels with Windows' dialog font at 100 %, wider
# with wine's (191 x 314). The panel is the page's top-left corner.
WELCOME_PICTURE = os.path.join(SOURCE, 'resources', 'SetupWelcome.bmp')
PANEL_WIDTHS = range(156, 206)
PANEL_HEIGHTS = range(308, 321)
PICTURE_SHARE = 0.95  # of the sample points within tolerance


def require(ok, message='not so'):
    if not ok:
        raise CheckFailed(message)


def quiet(command, log, env=None, timeout=1800):
    """Runs a command with its output in log; its exit code."""
    with open(log, 'ab') as out:
        try:
            return subprocess.run(command, env=env, stdin=subprocess.DEVNULL, stdout=out,
                                  stderr=subprocess.STDOUT, timeout=timeout).returncode
        except subprocess.TimeoutExpired:
            return 'timeout'


class CommandLines:
    """Every command line on the machine, sampled while it runs."""

    def __init__(self, path):
        self.path = path
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._sample, daemon=True)

    def _sample(self):
        with open(self.path, 'w') as out:
            while not self._stop.wait(0.2):
                out.write(subprocess.run(['ps', '-eo', 'args'], capture_output=True, text=True,
                                         timeout=10).stdout)

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *_exc):
        self._stop.set()
        self._thread.join(timeout=15)


class ReleaseChecks:
    def __init__(self, session, report, build, out, qt_prefix, shots=None):
        self.s = session
        self.shots = shots
        self.report = report
        self.build = build
        self.out = out
        self.qt_prefix = qt_prefix
        self.work = os.path.join(session.root, 'release')
        self.cert = os.path.join(self.work, 'cert')
        self.dist = os.path.join(self.work, 'dist')
        self.password = secrets.token_hex(12)
        self.bundled = os.path.join(build, 'resources', 'exe', facts.MODELS[0] + '.exe')

    def check(self, name, step):
        self.report.run(name, step, self.s, end=False)

    def log(self, name):
        return os.path.join(self.out, name)

    # -- 1. a signed release ----------------------------------------------------

    def make_certificate(self):
        os.makedirs(self.cert, mode=0o700)
        key, pem = os.path.join(self.cert, 'key.pem'), os.path.join(self.cert, 'cert.pem')
        with open(os.path.join(self.cert, 'pass'), 'w', opener=lambda p, f: os.open(p, f, 0o600)) as f:
            f.write(self.password)
        quiet(['openssl', 'req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', key,
               '-out', pem, '-days', '2', '-subj', '/CN=VXRTUNE release checks',
               '-addext', 'extendedKeyUsage=codeSigning', '-addext', 'keyUsage=digitalSignature'],
              self.log('openssl.log'), timeout=120)
        quiet(['openssl', 'pkcs12', '-export', '-inkey', key, '-in', pem, '-out',
               os.path.join(self.cert, 'sign.p12'), '-passout',
               'file:' + os.path.join(self.cert, 'pass')], self.log('openssl.log'), timeout=120)
        os.remove(key)  # the password file stays (private) for the leak checks

    def release(self, password, out, log):
        env = dict(os.environ, VXRTUNE_SIGN_PKCS12=os.path.join(self.cert, 'sign.p12'),
                   VXRTUNE_SIGN_PASSWORD=password, VXRTUNE_WIN_BUILD=self.build)
        return quiet(['bash', os.path.join(SOURCE, 'tools', 'release.sh'), '--no-build',
                      '--out', out], log, env=env)

    def leaks(self, *paths):
        """Fails when the password is in one of the files."""
        secret = self.password.encode()
        found = [p for p in paths if os.path.exists(p) and secret in open(p, 'rb').read()]
        require(not found, 'the password is in %s' % found)

    def make_release(self):
        self.make_certificate()
        ps = os.path.join(self.work, 'ps.log')
        began = time.monotonic()
        with CommandLines(ps):
            code = self.release(self.password, self.dist, self.log('release.log'))
        self.report.info('release.sh took %.0f s' % (time.monotonic() - began))
        self.check('tools/release.sh made a signed release', lambda: require(
            code == 0, 'exit %s; log %s' % (code, self.log('release.log'))))
        if code != 0:
            print(''.join(open(self.log('release.log'), errors='replace').readlines()[-20:]))
            return False
        for line in open(self.log('release.log'), errors='replace'):
            if re.match(r'^  (VXRTUNE|SHA256)', line):
                self.report.info(line.rstrip())
        release_files.check_release(self.dist, self.qt_source(), self.work, self.report.verdict)
        self.version = re.match(r'VXRTUNE-(.*)-setup\.exe$', [n for n in os.listdir(self.dist)
                                                              if n.endswith('-setup.exe')][0]).group(1)
        self.setup = os.path.join(self.dist, 'VXRTUNE-%s-setup.exe' % self.version)
        self.portable = os.path.join(self.dist, 'VXRTUNE-%s-win32-portable.zip' % self.version)
        self.relink = os.path.join(self.dist, 'VXRTUNE-%s-win32-relink.zip' % self.version)
        unpacked = os.path.join(self.work, 'portable-unpacked')
        with zipfile.ZipFile(self.portable) as z:
            z.extractall(unpacked)
        self.released_exe = glob.glob(os.path.join(unpacked, '*', 'VXRTUNE.exe'))[0]
        package_manifests.check_release(self.dist, self.report.verdict)
        package_manifests.check_can_fail(self.dist, self.report.verdict)
        readme = os.path.join(os.path.dirname(self.released_exe), 'README.txt')
        tool_signature_checks.check_release(
            self.build, open(readme, encoding='utf-8').read(),
            self.log('release.log'), os.path.join(self.cert, 'sign.p12'),
            os.path.join(self.cert, 'pass'), self.work, self.report.verdict)
        packed = os.path.join(self.work, 'packed.bytes')
        with open(packed, 'wb') as f:
            for archive in (self.portable, self.relink):
                with zipfile.ZipFile(archive) as z:
                    for name in z.namelist():
                        f.write(z.read(name))
        self.check('the password is on no command line seen during the release',
                   lambda: self.leaks(ps))
        self.check("the password is not in release.sh's output",
                   lambda: self.leaks(self.log('release.log')))
        self.check('the password is in no artefact (packed or unpacked)', lambda: self.leaks(
            self.setup, self.portable, self.relink, os.path.join(self.dist, 'SHA256SUMS'), packed))
        os.remove(packed)
        self.check('release.sh says the artefacts are signed', lambda: require(re.search(
            r'done: .*\(signed\)$', open(self.log('release.log'), errors='replace').read(), re.M)))
        return True

    def wears_product_icon(self, path):
        """Fails unless the icon of path is the released VXRTUNE.exe's, image
        for image, byte for byte."""
        def icon(exe):
            return pe_resources.icon_images(
                pe_resources.read_pe(exe, ['IMAGE_DIRECTORY_ENTRY_RESOURCE']))
        product, got = icon(self.released_exe), icon(path)
        require(product, 'VXRTUNE.exe has no icon')
        require(got == product, 'images of %s bytes, the product\'s of %s' % (
            [len(i or b'') for i in got], [len(i) for i in product]))

    def qt_source(self):
        found = sorted(glob.glob(os.path.join(CACHE, 'src', 'qtbase-everywhere-src-5.15.*')))
        return found[0] if found else ''

    # -- 2. signatures ------------------------------------------------------------

    def verify(self, path):
        log = self.log('verify-%s.log' % os.path.basename(path))
        code = quiet(['osslsigncode', 'verify', '-CAfile', os.path.join(self.cert, 'cert.pem'),
                      '-in', path], log, timeout=120)
        return code == 0 and 'Signature verification: ok' in open(log, errors='replace').read()

    def check_signatures(self):
        self.check('VXRTUNE.exe in the portable zip is signed and verifies',
                   lambda: require(self.verify(self.released_exe)))
        self.check('the setup program is signed and verifies',
                   lambda: require(self.verify(self.setup)))
        wrong = os.path.join(self.work, 'dist-wrong-password')
        log = self.log('release-wrong-password.log')
        code = self.release('wrong-' + self.password, wrong, log)
        self.check('a wrong signing password stops the release before any artefact is written',
                   lambda: require(code != 0 and not os.path.exists(wrong), 'exit %s' % code))
        self.check("the wrong password is not in that release's output", lambda: self.leaks(log))
        self.check('an unsigned file does not verify (the check can fail)', lambda: require(
            not self.verify(os.path.join(self.build, 'VXRTUNE.exe'))))
        timestamp_checks.check_timestamp(os.path.join(self.build, 'demotools', facts.MODELS[0] + '.exe'),
                                         self.cert, self.work, self.report.verdict)

    # -- the wine session -----------------------------------------------------

    def start_wine(self):
        self.home = self.s.new_home('release')
        # The portable check's folder name is Chinese: a UTF-8 locale.
        self.wine = wine = self.s.start_wine(self.home, lang='C.UTF-8')
        self.user_win = wine.user_folder
        self.instdir_win = self.user_win + r'\AppData\Local\Programs\VXRTUNE'
        self.lnk_win = self.user_win + \
            r'\AppData\Roaming\Microsoft\Windows\Start Menu\Programs\VXRTUNE.lnk'
        self.instdir = wine.unix_path(self.instdir_win)
        self.lnk = wine.unix_path(self.lnk_win)
        self.program_files = wine.unix_path('C:\\Program Files')
        self.vxr_app = self.home.tool_folder
        # The launcher's second tool folder, where Documents refuses.
        self.fallback_win = self.user_win + r'\AppData\Local\VXR_APP'
        self.fallback = wine.unix_path(self.fallback_win)
        self.model_menu = os.path.join(os.path.dirname(self.lnk), 'VXRTUNE')
        self.report.info('install folder %s = %s' % (self.instdir_win, self.instdir))

    def run_wine(self, *args, timeout=300):
        """Runs a program of the prefix and waits for every wine process to end."""
        try:
            self.wine.run(*args, timeout=timeout)
        except subprocess.TimeoutExpired:
            self.report.info('%s still ran after %d s' % (args[0], timeout))
        self.wine.wait_idle()

    def entry(self, name):
        value = self.wine.reg_value(KEY, name)
        return value[1] if value else None

    def screen(self, name):
        width, height = self.s.screen
        pixels.write_png(self.log(name), self.s.x.grab(0, 0, width, height).to_image())

    def windows(self, title):
        return [w for w in self.s.x.visible() if title.match(w.name or '')]

    def press_return(self, window):
        self.press(window, 'Return')

    def press(self, window, key):
        subprocess.run(['xdotool', 'windowfocus', str(window.id)], timeout=10,
                       env=dict(os.environ, DISPLAY=self.s.display), capture_output=True)
        self.s.xdotool('key', key)

    def shoot(self, window, name):
        """A window as a PNG in OUT and, with --shots, there too."""
        pixels.write_png(self.log(name), self.s.x.grab(window.x, window.y, window.width,
                                                        window.height).to_image())
        if self.shots:
            os.makedirs(self.shots, exist_ok=True)
            shutil.copy(self.log(name), os.path.join(self.shots, name))

    # -- 3. the installer's window ----------------------------------------------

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
                self.press_return(setup)  # Next: the components page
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
        self.check('leaving the installer on its pages installs nothing',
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
        old = os.path.join(self.work, 'old-stage')
        os.makedirs(old)
        # Any program stands in for the old launcher.
        shutil.copy(os.path.join(self.build, 'demotools', facts.MODELS[0] + '.exe'),
                    os.path.join(old, 'VXRTUNE.exe'))
        for name in ('README.txt', 'COPYRIGHT.txt', 'THIRD-PARTY-NOTICES.txt'):
            shutil.copy(os.path.join(os.path.dirname(self.released_exe), name), old)
        self.publisher = version_strings(self.released_exe).get('CompanyName')
        old_setup = os.path.join(self.work, 'VXRTUNE-1.0.0-setup.exe')
        env = {k: v for k, v in os.environ.items() if k != 'VXRTUNE_SIGN_PKCS12'}
        quiet(['bash', os.path.join(SOURCE, 'tools', 'release', 'make-installer.sh'), old,
               old_setup, '1.0.0', '1.0.0.0', self.publisher, 'old', ' '.join(facts.MODELS)],
              self.log('old-installer.log'), env=env, timeout=600)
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

                def shows(title=title, shot=shot):
                    window = wait_for(title, lambda: [w for w in self.s.x.visible()
                                                      if (w.name or '').rstrip() == title],
                                      timeout=60, fail=lambda: 'windows: %s' % [
                                          w.name for w in self.s.x.visible()])[0]
                    time.sleep(1.5)
                    self.shoot(window, shot)
                try:
                    self.check('%s: %s shows its first page titled "%s"'
                               % (lang, re.split(r'[\\/]', program)[-1], title), shows)
                finally:
                    self.wine.restart()
                    proc.wait(timeout=30)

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

    def expect_entry(self, name, want):
        got = self.entry(name)
        require(got == want, '%s is %r, not %r' % (name, got, want))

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
        uninstaller = '"%s\\uninstall.exe"' % self.instdir_win
        for name, want in (('DisplayName', 'VXRTUNE'), ('DisplayVersion', self.version),
                           ('Publisher', self.publisher),
                           ('DisplayIcon', self.instdir_win + '\\VXRTUNE.exe,0'),
                           ('UninstallString', uninstaller),
                           ('QuietUninstallString', uninstaller + ' /S')):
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
            wait_for('%s started' % facts.MODELS[0], lambda: len(
                [r for r in home.reports() if r.get('model') == facts.MODELS[0]]) > count, timeout=60)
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

    def check_portable(self):
        folder = self.wine.unix_path(PORTABLE_WIN)
        os.makedirs(folder, exist_ok=True)
        with zipfile.ZipFile(self.portable) as z:
            for member in z.infolist():
                if not member.is_dir():
                    with open(os.path.join(folder, os.path.basename(member.filename)), 'wb') as f:
                        f.write(z.read(member))
        self.check('the portable zip unpacks into "%s"' % PORTABLE_WIN, lambda: require(
            os.path.isfile(os.path.join(folder, 'VXRTUNE.exe'))))
        self.launch_and_click('portable from "%s"' % PORTABLE_WIN, PORTABLE_WIN + '\\VXRTUNE.exe')

    # -- 9. relink --------------------------------------------------------------------

    def check_relink(self):
        unpacked = os.path.join(self.work, 'relink')
        with zipfile.ZipFile(self.relink) as z:
            z.extractall(unpacked)
        kit = os.path.dirname(glob.glob(os.path.join(unpacked, '**', 'relink.sh'),
                                        recursive=True)[0])
        built = os.path.join(self.work, 'relink-build')
        quiet(['sh', os.path.join(kit, 'relink.sh'), self.qt_prefix, built],
              self.log('relink.log'))
        exe = os.path.join(built, 'VXRTUNE.exe')
        self.check('relink.sh links VXRTUNE.exe against the cached toolkit', lambda: require(
            os.path.isfile(exe), 'log %s' % self.log('relink.log')))
        if os.path.isfile(exe):
            self.report.info('relinked: %d bytes' % os.path.getsize(exe))
            self.launch_and_click('relinked', self.wine.windows_path(exe))

    def run(self):
        """The release, then the setup program's checks here and, beside
        them (alongside), what needs no installation."""
        if not self.make_release():
            return
        alongside(self.report, self.installed, self.unpacked)

    def installed(self):
        """The setup program and everything that follows an installation."""
        # The setup program, too, must load on Windows 7.
        pe_imports.check_imports(self.setup, self.report.verdict)
        self.start_wine()
        self.check_installer_window()
        self.check_upgrade()
        self.check_installation()
        self.check_languages()
        self.check_model_shortcuts()
        self.launch_and_click('installed', self.instdir_win + '\\VXRTUNE.exe')
        self.check('the extracted copy is read-only', lambda: require('R' in self.wine.attributes(
            self.user_win + '\\Documents\\VXR_APP\\%s.exe' % facts.MODELS[0])))
        self.check_uninstaller_refuses()
        self.check_uninstall()

    def unpacked(self, report):
        """The signatures (a second release.sh among them), the portable zip
        and the relink kit, on an X server and in a prefix of their own."""
        self.report = report
        self.s = Session(None, None, None, keep=self.s.keep)
        try:
            self.s.start_x()
            self.check_signatures()
            self.start_wine()
            self.check_portable()
            self.check_relink()
        finally:
            self.s.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('build', nargs='?', default=os.environ.get(
        'VXRTUNE_WIN_BUILD', os.path.join(SOURCE, 'build-win')))
    parser.add_argument('--out', default=os.environ.get('OUT', '/tmp/vxrtune-release-checks'))
    parser.add_argument('--qt-prefix', default=os.environ.get(
        'VXRTUNE_QT_PREFIX', os.path.join(CACHE, 'qt5-static-i686')))
    parser.add_argument('--shots', help='a folder for copies of the screenshots of the setup '
                        'program and the uninstaller in each language')
    parser.add_argument('--keep', action='store_true',
                        default=os.environ.get('VXRTUNE_KEEP_PREFIX') == '1')
    args = parser.parse_args()
    build = os.path.realpath(args.build)
    if not os.path.isfile(os.path.join(build, 'VXRTUNE.exe')):
        print('no %s/VXRTUNE.exe (run tools/windows/build-windows.sh first)' % build)
        return 2
    facts.load(build)
    shutil.rmtree(args.out, ignore_errors=True)
    os.makedirs(args.out)

    session = Session(None, None, None, keep=args.keep)
    report = Reporter()
    try:
        session.start_x()
        os.makedirs(os.path.join(session.root, 'release'))
        ReleaseChecks(session, report, build, args.out, args.qt_prefix, args.shots).run()
    except Exception as exc:  # the count must still show that the run broke off
        traceback.print_exc()
        report.verdict(False, 'the checks ran to their end (%s)' % exc)
    finally:
        session.close()
        print('logs and screenshots in %s' % args.out
              + ('; kept %s' % session.root if args.keep else ''))
    return report.summary('release')


if __name__ == '__main__':
    sys.exit(main())
