"""The release checks' common part: the release made with tools/release.sh
and a self-signed certificate, its signatures, and the wine prefix,
windows and screenshots that the steps after it use."""

import glob
import os
import re
import secrets
import shutil
import subprocess
import threading
import time
import zipfile


from .. import facts
from ..checks import require
from ..geometry import button_rect, centre
from ..pe import resources as pe_resources
from ..paths import SOURCE
from ..release import files as release_files
from ..release import manifests as package_manifests
from ..release import signatures as tool_signature_checks
from ..release import timestamps as timestamp_checks
from ..shots import pixels
from tools.release.version_record import strings as version_strings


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
# A silent setup or uninstaller that found our programs running.
EXIT_RUNNING = int(package_manifests.setup_defines()['EXIT_RUNNING'])
PORTABLE_WIN = 'C:\\VXRTUNE 便携版'
MODEL_SPOT = centre(button_rect(0))
# The welcome page's picture and the panel NSIS stretches it into: 109 x 193
# dialog units, 164 x 314 pixels with Windows' dialog font at 100 %, wider
# with wine's (191 x 314). The panel is the page's top-left corner.
WELCOME_PICTURE = os.path.join(SOURCE, 'resources', 'SetupWelcome.bmp')
PANEL_WIDTHS = range(156, 206)
PANEL_HEIGHTS = range(308, 321)
PICTURE_SHARE = 0.95  # of the sample points within tolerance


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


class ReleaseBase:
    """The release made and checked, step by step; the steps of an installation
    and of what needs none are in the files beside."""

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
        self.publisher = version_strings(self.released_exe).get('CompanyName')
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

    def entry(self, name, key=KEY):
        value = self.wine.reg_value(key, name)
        return value[1] if value else None

    def small_setup(self, name, version, *defines):
        """A setup program made on the spot with make-installer.sh, unsigned:
        a demo tool as its VXRTUNE.exe, the released read-me and notices, and
        stand-ins for the tools (for all users; never run). defines: more
        -DNAME=VALUE for makensis."""
        stage = os.path.join(self.work, name + '-stage')
        tools = os.path.join(stage, 'tools')
        os.makedirs(tools)
        # Any program stands in for the launcher.
        shutil.copy(os.path.join(self.build, 'demotools', facts.MODELS[0] + '.exe'),
                    os.path.join(stage, 'VXRTUNE.exe'))
        for file_name in ('README.txt', 'COPYRIGHT.txt', 'THIRD-PARTY-NOTICES.txt'):
            shutil.copy(os.path.join(os.path.dirname(self.released_exe), file_name), stage)
        for model in facts.MODELS:
            with open(os.path.join(tools, model + '.exe'), 'wb') as f:
                f.write(b'MZ stand-in for ' + model.encode())
        setup = os.path.join(self.work, 'VXRTUNE-%s-%s.exe' % (version, name))
        env = {k: v for k, v in os.environ.items() if k != 'VXRTUNE_SIGN_PKCS12'}
        quiet(['bash', os.path.join(SOURCE, 'tools', 'release', 'make-installer.sh'), stage, setup,
               version, version + '.0', self.publisher, name, ' '.join(facts.MODELS), tools]
              + list(defines), self.log('%s-installer.log' % name), env=env, timeout=600)
        return setup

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
