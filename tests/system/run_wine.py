"""The Windows VXRTUNE.exe under wine, on a private X server with a private
home and wine prefix, checked for what a user would see and get:

  1. the executable: 32-bit GUI subsystem, icon IDI_ICON1, the version
     record and the application manifest read back with pefile; its import
     table and each bundled tool's hold nothing Windows 7 lacks, the tools
     are 32-bit and carry the launcher's manifest (pe/imports.py, and its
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

    python3 -m tests.system.run_wine [path/to/VXRTUNE.exe] [--linux build/VXRTUNE] [--out DIR] [--keep]

A 64-bit build (build-windows.sh --arch x86_64) runs under wine64 in a
64-bit prefix. Closes with "wine: N passed, N failed".
"""

import argparse
import os
import shutil
import sys

from . import facts
from .paths import SOURCE
from .verdicts import Reporter, alongside
from .scenarios.wine_events import EventLogSteps
from .scenarios.wine_refusals import RefusalSteps
from .scenarios.wine_window import OLDEST, WindowSteps
from .session import Session


class WineChecks(WindowSteps, RefusalSteps, EventLogSteps):
    """The rounds: what runs here, and what beside."""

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
        with Session(self.s.launcher, None, None, keep=self.s.keep) as session:
            session.start_x()
            out = os.path.join(self.out, version)
            os.makedirs(out, exist_ok=True)
            checks = WineChecks(session, report, self.exe, out, self.linux)
            checks.reference = self.reference
            checks.start_wine('wine-' + version).set_windows_version(version)
            report.run('the prefix reports %s (CurrentVersion %s)' % (name, number),
                       lambda: checks.check_reported_version(number), session, end=False)
            checks.scenario(name + ': ')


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

    report = Reporter()
    with Session(os.path.realpath(args.exe), None, None, keep=args.keep) as session:
        def checks():
            session.start_x()
            WineChecks(session, report, session.launcher, args.out, args.linux).run()
        report.to_the_end(checks)
    print('screenshots in %s' % args.out + ('; kept %s' % session.root if args.keep else ''))
    return report.summary('wine')


if __name__ == '__main__':
    sys.exit(main())
