"""Makes a signed release with tools/release.sh and checks what a Windows
user gets from it, under wine on a private X server, home and prefix:

  1. release.sh, signing with a self-signed certificate made here: the four
     artefacts, one version everywhere, SHA256SUMS, the notices, the relink
     kit's content (release/files.py); the winget and Scoop manifests
     against their schemas and the artefacts (release/manifests.py); the
     bundled tools' signatures in README.txt and the release's output, and
     the list with one tool signed by the test certificate
     (release/signatures.py); the password appears in no log, no
     artefact and no process's command line;
  2. every signature (VXRTUNE.exe in the zip, the setup program, the
     installed uninstaller) passes osslsigncode verify; a wrong password
     stops the release before it writes anything; sign.sh's time-stamp
     server (release/timestamps.py);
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
     starts;
 10. for all users (scenarios/release_allusers.py): /S /AllUsers beside an
     installation for the current user: Program Files with the six tools
     read-only in tools\\, the HKLM entry, the all-users shortcuts; each
     installation upgrades and removes its own; the installed launcher
     starts a tool, and with the machine policy UseInstalledTools starts
     it from tools\\ with no copy in Documents; /S for the current user
     then refuses (and says so in
     a box) rather than add a second VXRTUNE to the Start menu; the
     uninstaller removes all of it; a setup built to see an account
     without administrator rights refuses /AllUsers, and its uninstaller
     an installation for all users;
 11. same source, same bytes (scenarios/release_reproducible.py): the
     launcher built again from a copy of the source at another path, in
     another time zone, language and umask, and packed with the release's
     signatures, gives the release file for file; the released VXRTUNE.exe
     and setup program with their signatures removed are the unsigned files;
     a difference put in on purpose is found and named.

Steps 2, 8, 9, the last of 10 and 11 need no installation: they run beside the
others, on an X server and in a wine prefix of their own, and their lines
follow.

    python3 -m tests.system.run_release [BUILD_DIR] [--out DIR] [--shots DIR] [--keep]
                                        [--steps NAME,...]

--steps runs the release and then only the named steps of the lists below
(each lane's start_wine too), for work on a few of them: a step that needs
an earlier one's installation needs it named as well.

Closes with "release: N passed, N failed".
"""

import argparse
import os
import shutil
import sys

from . import facts
from .paths import SOURCE
from .verdicts import Reporter, alongside
from .scenarios.release_allusers import AllUsersSteps
from .scenarios.release_base import CACHE, ReleaseBase
from .scenarios.release_installed import InstalledSteps
from .scenarios.release_reproducible import ReproducibleSteps
from .scenarios.release_setup import SetupSteps
from .scenarios.release_unpacked import UnpackedSteps
from .session import Session

# The two lanes, each a list of steps in order (ReleaseChecks' methods): what
# follows an installation runs here; what needs none runs beside it, on an X
# server and in a wine prefix of its own. A step may move from one list to the
# other when it needs nothing the other lane made.
INSTALLED = ['check_setup_imports', 'start_wine', 'check_installer_window', 'check_upgrade',
             'check_installation', 'check_languages', 'check_model_shortcuts', 'launch_installed',
             'check_extracted_read_only', 'check_uninstaller_refuses', 'check_uninstall',
             'check_all_users', 'launch_all_users', 'check_installed_tools_policy',
             'check_second_entry',
             'check_all_users_uninstall']
UNPACKED = ['check_signatures', 'start_wine', 'check_portable', 'check_relink',
            'check_without_rights', 'check_reproducible']
ALWAYS = {'start_wine'}


class ReleaseChecks(ReleaseBase, SetupSteps, InstalledSteps, UnpackedSteps, AllUsersSteps,
                    ReproducibleSteps):
    steps = None  # all; else a set of names (--steps)

    def lane(self, steps):
        if self.steps is None:
            return steps
        chosen = [s for s in steps if s in self.steps]
        return [s for s in steps if s in self.steps or s in ALWAYS] if chosen else []

    def run(self):
        """The release, then the setup program's checks here and, beside
        them (alongside), what needs no installation."""
        if not self.make_release():
            return
        alongside(self.report, self.installed, self.unpacked)

    def installed(self):
        """The setup program and everything that follows an installation."""
        for step in self.lane(INSTALLED):
            getattr(self, step)()

    def unpacked(self, report):
        """The signatures (a second release.sh among them), the portable zip
        and the relink kit, on an X server and in a prefix of their own."""
        self.report = report
        if not self.lane(UNPACKED):
            return
        with Session(None, None, None, keep=self.s.keep) as self.s:
            self.s.start_x()
            for step in self.lane(UNPACKED):
                getattr(self, step)()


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
    parser.add_argument('--steps', help='only these steps (comma-separated names of %s)'
                        % ', '.join(s for s in INSTALLED + UNPACKED if s not in ALWAYS))
    args = parser.parse_args()
    steps = set(args.steps.split(',')) if args.steps else None
    unknown = sorted((steps or set()) - set(INSTALLED + UNPACKED))
    if unknown:
        parser.error('no such step: %s' % ', '.join(unknown))
    build = os.path.realpath(args.build)
    if not os.path.isfile(os.path.join(build, 'VXRTUNE.exe')):
        print('no %s/VXRTUNE.exe (run tools/windows/build-windows.sh first)' % build)
        return 2
    facts.load(build)
    shutil.rmtree(args.out, ignore_errors=True)
    os.makedirs(args.out)

    report = Reporter()
    with Session(None, None, None, keep=args.keep) as session:
        def checks():
            session.start_x()
            os.makedirs(os.path.join(session.root, 'release'))
            checks = ReleaseChecks(session, report, build, args.out, args.qt_prefix, args.shots)
            checks.steps = steps
            checks.run()
        report.to_the_end(checks)
    print('logs and screenshots in %s' % args.out + ('; kept %s' % session.root if args.keep else ''))
    return report.summary('release')


if __name__ == '__main__':
    sys.exit(main())
