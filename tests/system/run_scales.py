"""The window on the screens and display scales that people have.

For each screen size a private X server of that size, for each dpi the
desktop's scale set the way the system sets it (Linux: Xft.dpi in the
resources; Windows under wine: LogPixels in the prefix's registry), a task
bar's worth of the screen's foot taken out of the free area, then the real
launcher started. Checked for each case, from the X server:

  - the window lies inside the free area, centred there when it fits, and
    with its title strip on the screen when it does not;
  - its size is 1000 x 600 times the largest quarter step up to the
    system's scale at which it fits, never below 1;
  - above 1 its artwork comes from the 2x images: the logo shows no
    repeated pixel columns or rows, which an enlarged 1x image would;
  - a click on the close button ends the launcher with exit code 0.

    python3 -m tests.system.run_scales --launcher build/VXRTUNE
    python3 -m tests.system.run_scales --wine build-win/VXRTUNE.exe

Prints one line per case, the table of what was measured, and closes with
"scales: N passed, N failed".
"""

import argparse
import os
import shutil
import sys

from .verdicts import Reporter, alongside
from .scenarios.scales import linux_cases, wine_cases
from .session import Session


def run_screen(args, screen, screen_cases, report):
    """The cases of one screen size on an X server of that size; under wine
    in a fresh prefix, which serves every case of the screen. Returns what
    each case measured, by name."""
    with Session(args.launcher, None, None, keep=args.keep, screen=screen) as session:
        session.shots = args.shots
        session.start_x()
        home = session.new_home('scales')
        if args.wine:
            session.start_wine(home)
        for case in screen_cases:
            report.run(case.name, lambda: case.run(session, home), session)
    return {case.name: case.measured for case in screen_cases}


def run(args, cases, report):
    """Linux: one screen after the other. Under wine, where each case spends
    seconds waiting, two screens at a time (alongside); what the other one
    measured comes back for the table."""
    screens = list(cases.items())
    if not args.wine:
        for screen, screen_cases in screens:
            run_screen(args, screen, screen_cases, report)
        return
    for (screen, screen_cases), *rest in (screens[i:i + 2] for i in range(0, len(screens), 2)):
        if not rest:
            run_screen(args, screen, screen_cases, report)
            continue
        other, other_cases = rest[0]
        measured = alongside(report, lambda: run_screen(args, screen, screen_cases, report),
                             lambda child: run_screen(args, other, other_cases, child))
        for case in other_cases:
            case.measured = (measured or {}).get(case.name)


def print_table(cases, report):
    print('\n| screen | dpi | free area | scale | window (size+x+y) |')
    print('|---|---|---|---|---|')
    for case in cases:
        measured = '%dx%d%+d%+d' % case.measured if case.measured else 'not seen'
        print('| %dx%d%s | %d | %dx%d | %.2f | %s%s |'
              % (case.screen + (', ' + case.version if case.version else '', case.dpi)
                 + tuple(case.area[2:]) + (case.scale, measured,
                                           ' FAIL' if case.name in report.failed else '')))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    what = parser.add_mutually_exclusive_group(required=True)
    what.add_argument('--launcher', help='the built Linux VXRTUNE')
    what.add_argument('--wine', help='the built Windows VXRTUNE.exe, run under wine')
    parser.add_argument('--keep', action='store_true', help='keep the temporary folders')
    parser.add_argument('--shots', help='save each case\'s screen, at half size, into this folder')
    args = parser.parse_args()
    for tool in ('Xvfb', 'xdotool'):
        if not shutil.which(tool):
            print('SKIP: %s is not installed' % tool)
            return 77
    args.launcher = os.path.abspath(args.launcher or args.wine)
    cases = wine_cases() if args.wine else linux_cases()
    report = Reporter()
    run(args, cases, report)
    print_table([case for screen_cases in cases.values() for case in screen_cases], report)
    return report.summary('scales')


if __name__ == '__main__':
    sys.exit(main())
