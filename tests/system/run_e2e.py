"""End-to-end checks of the built launcher on a private X server.

Starts the real VXRTUNE executable under Xvfb with a throw-away home, drives
it with real X input (xdotool) and checks what a user sees and gets: the
window and its artwork, the tools it extracts and starts, the error box, the
language choice and its record, the About dialog, dragging, minimising and
closing. Exit status 0 when every check passed.

    python3 -m tests.system.run_e2e --launcher build/VXRTUNE --tools-dir build/resources/exe
"""

import argparse
import os
import shutil
import sys

from . import facts
from .verdicts import Reporter
from .scenarios.e2e_instance import InstanceScenarios
from .scenarios.e2e_keys import KeyScenarios
from .scenarios.e2e_launch import LaunchScenarios
from .scenarios.e2e_policy import PolicyScenarios
from .scenarios.e2e_diagnostics import DiagnosticsScenarios
from .scenarios.e2e_start import StartScenarios
from .scenarios.e2e_suite import E2eSuite
from .scenarios.e2e_trust import TrustScenarios
from .scenarios.e2e_window import WindowScenarios
from .session import Session
from .shots.looks import IMAGES


class Suite(E2eSuite, WindowScenarios, LaunchScenarios, StartScenarios, KeyScenarios,
            InstanceScenarios, TrustScenarios, DiagnosticsScenarios, PolicyScenarios):
    pass


# The scenarios in the order they run.
ORDER = [
    'trust_shared_documents', 'report_event_log', 'trust_noexec_documents',
    'trust_dangling_documents', 'trust_hard_linked_copy', 'trust_installed_tools',
    'trust_installed_tools_shared', 'trust_installed_tools_policy', 'window_and_artwork',
    'report_option',
    'launch', 'slow_tool', 'model_option', 'failure', 'keyboard', 'menu_and_icon',
    'sharp_at_scale_2', 'language', 'language_from_earlier_version', 'about',
    'drag_minimise_close', 'system_move', 'one_window', 'run_script', 'chords_start_nothing',
    'stopped_launcher', 'fifo_settings_record', 'read_only_runtime_folder', 'model_without_display',
    'policy_file', 'policy_file_untrusted',
]


def scenario_names():
    """ORDER, then any scenario it does not name yet (none is ever left out)."""
    known = [n[5:] for n in dir(Suite) if n.startswith('test_')]
    return [n for n in ORDER if n in known] + sorted(n for n in known if n not in ORDER)


def main():
    # The tools the suite reads texts through (gdbus, xdotool) print what is
    # not ASCII as "?" in the C locale; the caller's LC_ALL would override
    # any LANG, so both are set for everything the suite runs.
    os.environ['LC_ALL'] = os.environ['LANG'] = 'C.UTF-8'
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--launcher', required=True, help='the built VXRTUNE executable')
    parser.add_argument('--tools-dir', required=True, help='folder of the six tools the launcher carries')
    parser.add_argument('--images-dir', default=IMAGES, help='the artwork (resources/Images)')
    parser.add_argument('--only', action='append', default=[], help='run the named scenario(s) only')
    parser.add_argument('--keep', action='store_true', help='keep the temporary folder for a look')
    args = parser.parse_args()
    facts.load_beside(args.launcher)

    for tool in ('Xvfb', 'xdotool'):
        if not shutil.which(tool):
            print('SKIP: %s is not installed' % tool)
            return 77

    names = scenario_names()
    if args.only:
        names = [n for n in names if n in args.only or 'test_' + n in args.only]
        if not names:
            parser.error('no scenario named %s' % ', '.join(args.only))

    report = Reporter()
    suite = None
    with Session(os.path.abspath(args.launcher), os.path.abspath(args.tools_dir),
                 os.path.abspath(args.images_dir), keep=args.keep) as session:
        try:
            session.start_x()
            suite = Suite(session)
            for name in names:
                report.run(name, getattr(suite, 'test_' + name), session)
        finally:
            for text in (suite.notes if suite else []):
                print('NOTE', text)
            if args.keep:
                print('kept', session.root)
    return report.summary('scenarios')


if __name__ == '__main__':
    sys.exit(main())
