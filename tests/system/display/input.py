"""Real X input through xdotool, in window coordinates."""

import os
import subprocess

from ..checks import CheckFailed, wait_for
from ..geometry import POINTER_PARK


class Input:
    def __init__(self, display):
        self.display = display

    def xdotool(self, *args, check=True):
        return subprocess.run(['xdotool'] + [str(a) for a in args], check=check, timeout=10,
                              env=dict(os.environ, DISPLAY=self.display),
                              stdout=subprocess.PIPE, text=True).stdout

    def point(self, win, x, y):
        self.xdotool('mousemove', win.x + x, win.y + y)

    def click(self, win, x, y, button=1):
        self.xdotool('mousemove', win.x + x, win.y + y, 'click', button)

    def park_pointer(self):
        self.xdotool('mousemove', *POINTER_PARK)

    def key_to(self, window, key):
        """Presses key with window holding the keyboard focus."""
        def focused():
            # No window may hold the focus yet: that is an answer, not a failure.
            return self.xdotool('getwindowfocus', check=False).strip() == str(window.id)
        try:
            wait_for('focus on %r' % window.name, focused, timeout=2)
        except CheckFailed:
            self.xdotool('windowfocus', '--sync', window.id)
        self.xdotool('key', key)
