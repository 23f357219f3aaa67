"""The display-scale cases: for a screen size, a dpi and a free area, the
window's expected size and place, its sharpness and its close (run_scales
runs them)."""

import math
import os
import subprocess
import time

from ..checks import CheckFailed, wait_for
from ..geometry import CLOSE, WINDOW, centre, task_bar_area

STEP = 0.25
# The logo of the background, window coordinates at 1x: a picture with edges
# in both directions, where an enlarged image repeats columns and rows.
LOGO = (430, 130, 140, 120)
# An image enlarged by a factor f repeats 1 - 1/f of its columns and rows
# (nearest pixel): a 1x image at 1.25 one in five, at 2 one in two. Drawn
# from the 2x image, the logo repeats none up to scale 2 and 1 - 2/f above
# it; a few more are flat stretches of the picture itself.
SLACK_REPEATED = 0.03

LINUX_SCREENS = [(1366, 768), (1600, 900), (1920, 1080), (1920, 1200), (2560, 1440),
                 (2880, 1800), (3840, 2160)]
LINUX_DPIS = [96, 120, 144, 168, 192, 240, 288]
# The screen of a projector or a small tablet: the window does not fit even at 1.
SMALL_SCREEN = (800, 600)

WINE_CASES = [(screen, dpi, 'win10') for screen in ((1366, 768), (1920, 1080))
              for dpi in (96, 120, 144, 192)]
# Windows 7 has no per-monitor dpi; the toolkit takes the system dpi there.
WINE_CASES += [((1920, 1080), 144, 'win7')]


def expected_scale(dpi, area):
    scale = math.floor(dpi / 96 / STEP + 1e-6) * STEP
    while scale > 1 and (WINDOW[0] * scale > area[2] or WINDOW[1] * scale > area[3]):
        scale -= STEP
    return max(scale, 1.0)


def repeated_lines(shot):
    """Columns and rows of a screenshot equal to their neighbour, as shares."""
    bpl, bpp, data = shot._bpl, shot._bpp, shot._data
    rows = [data[y * bpl:y * bpl + shot.width * bpp] for y in range(shot.height)]
    columns = [b''.join(row[x * bpp:(x + 1) * bpp] for row in rows) for x in range(shot.width)]
    same_rows = sum(1 for a, b in zip(rows, rows[1:]) if a == b)
    same_columns = sum(1 for a, b in zip(columns, columns[1:]) if a == b)
    return same_columns / max(1, shot.width - 1), same_rows / max(1, shot.height - 1)


class ScaleCase:
    def __init__(self, screen, dpi, area, version=None):
        self.screen, self.dpi, self.area, self.version = screen, dpi, area, version
        self.scale = expected_scale(dpi, area)
        self.measured = None

    @property
    def name(self):
        text = '%dx%d at %d dpi (%d %%)' % (self.screen + (self.dpi, round(self.dpi * 100 / 96)))
        return text + (', %s' % self.version if self.version else '')

    def run(self, session, home):
        session.set_display_scale(self.dpi, self.area)
        if session.wine:
            session.wine.set_windows_version(self.version)
            session.wine.set_dpi(self.dpi)
            session.wine.restart()
        self.check(session, home, session.x)

    def check(self, session, home, x):
        launcher = session.start_launcher(home, timeout=90 if session.wine else 15)

        # The toolkit maps the window, then moves it: wait for it to settle.
        def settled():
            win = launcher.refresh_window()
            self.measured = (win.width, win.height, win.x, win.y)
            return (win.width, win.height) == self.want_size()
        wait_for('the window at its size', settled, timeout=10,
                 fail=lambda: 'the window is %dx%d, not %dx%d (scale %.2f)'
                 % (self.measured[:2] + self.want_size() + (self.scale,)))
        win = launcher.refresh_window()
        self.measured = (win.width, win.height, win.x, win.y)
        launcher.wait_drawn(self.scale, timeout=30 if session.wine else 10)
        self.check_placement(win)
        if self.scale > 1:
            self.check_sharp(x, win)
        if session.shots:
            name = '%s%d.png' % ('wine_' if session.wine else '', round(self.dpi * 100 / 96))
            session.save_screen(os.path.join(session.shots, '%dx%d_%s' % (self.screen + (name,))),
                                self.area)
        self.check_close(session, launcher, win)

    def want_size(self):
        return (round(WINDOW[0] * self.scale), round(WINDOW[1] * self.scale))

    def check_placement(self, win):
        ax, ay, aw, ah = self.area
        tolerance = math.ceil(self.scale) + 1  # centring in scaled coordinates rounds
        if win.width <= aw:
            inside = ax <= win.x and win.x + win.width <= ax + aw
            centred = abs((win.x - ax) - (ax + aw - win.x - win.width)) <= tolerance
        else:  # the right end, with minimise and close, on the screen
            inside = win.x + win.width == ax + aw
            centred = True
        if win.height <= ah:
            inside = inside and ay <= win.y and win.y + win.height <= ay + ah
            centred = centred and abs((win.y - ay) - (ay + ah - win.y - win.height)) <= tolerance
        else:  # the title strip at the top
            inside = inside and win.y == ay
        if not inside:
            raise CheckFailed('window %dx%d+%d+%d is not inside the free area %dx%d+%d+%d'
                              % (win.width, win.height, win.x, win.y, aw, ah, ax, ay))
        if not centred:
            raise CheckFailed('window %dx%d+%d+%d is not centred in the free area %dx%d+%d+%d'
                              % (win.width, win.height, win.x, win.y, aw, ah, ax, ay))

    def check_sharp(self, x, win):
        lx, ly, lw, lh = [round(v * self.scale) for v in LOGO]
        allowed = max(0.0, 1 - 2 / self.scale) + SLACK_REPEATED
        seen = []

        def sharp():  # polled: on a busy machine the window may not be drawn yet
            seen[:] = repeated_lines(x.grab(win.x + lx, win.y + ly, lw, lh))
            return seen[0] <= allowed and seen[1] <= allowed
        wait_for('the logo drawn', sharp, timeout=5,
                 fail=lambda: 'the logo at scale %.2f repeats %.0f %% of its columns and %.0f %% '
                 'of its rows (the 2x image gives at most %.0f %%): a 1x image enlarged'
                 % (self.scale, seen[0] * 100, seen[1] * 100, allowed * 100))

    def check_close(self, session, launcher, win):
        cx, cy = centre(CLOSE)
        px, py = win.x + round(cx * self.scale), win.y + round(cy * self.scale)
        if not (0 <= px < self.screen[0] and 0 <= py < self.screen[1]):
            raise CheckFailed('the close button at %d,%d is off the screen' % (px, py))
        session.xdotool('mousemove', px, py)
        time.sleep(0.2)
        session.xdotool('click', 1)
        try:
            code = launcher.proc.wait(timeout=30 if session.wine else 10)
        except subprocess.TimeoutExpired:
            raise CheckFailed('the launcher still runs after a click on the close button at %d,%d'
                              % (px, py))
        if code != 0:
            raise CheckFailed('the close button ended the launcher with %s, not 0' % code)


def linux_cases():
    cases = {}
    for screen in LINUX_SCREENS:
        cases[screen] = [ScaleCase(screen, dpi, task_bar_area(screen, dpi)) for dpi in LINUX_DPIS]
    cases[SMALL_SCREEN] = [ScaleCase(SMALL_SCREEN, 96, (0, 0) + SMALL_SCREEN),
                           ScaleCase(SMALL_SCREEN, 96, task_bar_area(SMALL_SCREEN, 96))]
    return cases


def wine_cases():
    cases = {}
    for screen, dpi, version in WINE_CASES:
        cases.setdefault(screen, []).append(
            ScaleCase(screen, dpi, task_bar_area(screen, dpi), version))
    return cases
