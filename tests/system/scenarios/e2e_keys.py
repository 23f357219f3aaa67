"""End-to-end scenarios of the keyboard's chords on the model buttons."""

import time

from .. import facts
from ..checks import CheckFailed

# Input-method switches and their like: Space with a modifier held.
CHORDS = ['ctrl+space', 'alt+space', 'super+space', 'shift+space', 'ctrl+shift+space']


class KeyScenarios:
    """Mixed into the suite: uses its session and its helpers."""

    def test_chords_start_nothing(self):
        home = self.s.new_home('chords')
        self.park_pointer()
        launcher = self.s.start_launcher(home)
        win = launcher.window
        for chord in CHORDS:
            self.key_to(win, chord)
        # A start would report within a second; give it twice that.
        time.sleep(2)
        if home.reports():
            raise CheckFailed('a chord started %s' % home.reports()[0]['model'])
        if launcher.proc.poll() is not None:
            raise CheckFailed('a chord ended the launcher')
        # The keys did reach the window: a plain Space starts the first model.
        self.key_to(win, 'space')
        report = self.wait_reports(home, 1)[-1]
        if report['model'] != facts.MODELS[0]:
            raise CheckFailed('Space started %s, not %s' % (report['model'], facts.MODELS[0]))
