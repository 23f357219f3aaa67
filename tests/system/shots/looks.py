"""What the launcher's windows look like: probe tables against the artwork,
and the means to hold a window on screen against them.

One table serves the Linux checks, the checks under wine and the screenshot
tool; the points lie where the artwork is one flat colour or a picture,
never on text, whose rendering depends on the platform's fonts.
"""

import os

from .. import facts
from ..checks import CheckFailed, wait_for
from ..geometry import (ABOUT_CLOSE, CLOSE, MINIMISE, OPTIONS, BACKGROUND_SPOT,
                      button_rect)
from ..paths import SOURCE
from . import pixels

IMAGES = os.path.join(SOURCE, 'resources', 'Images')

# Screen against artwork: the X server draws the images unscaled, so only
# rounding in the image readers is allowed for.
TOLERANCE = 6

# Probe points, in image coordinates, where the artwork is one flat colour.
# The colour column is what the artwork is drawn with; the image file itself
# is checked against it before the screen is checked against the file.
BUTTON_FACE_POINTS = [(10, 32), (160, 32), (20, 14), (150, 50), (12, 8), (160, 56)]
# What the window shows at rest: at_rest() adds a row per model button, as
# the models are the build's (facts.load() has run when the table is wanted).
AT_REST_FIXED = [
    # what, image, window offset of the image, points, colour there
    ('title strip', 'CH_Main.png', (0, 0),
     [(100, 20), (300, 5), (300, 20), (500, 22), (700, 30), (700, 40), (900, 30)], '#1E1E1E'),
    ('heading area', 'CH_Main.png', (0, 0), [(335, 285), (625, 300), (345, 355), (655, 345)], None),
    ('logo', 'CH_Main.png', (0, 0), [(499, 174), (498, 192), (457, 240), (446, 240), (499, 243)],
     None),
    ('background', 'CH_Main.png', (0, 0), [BACKGROUND_SPOT, (820, 100)], None),
    ('button panel', 'CH_Main.png', (0, 0),
     [(40, 410), (40, 560), (960, 560), (300, 465), (340, 452), (620, 470)], None),
    ('options button bars', 'OptionMenu_Normal.bmp', OPTIONS[:2], [(20, 13), (15, 20), (25, 26)],
     '#F4F4F4'),
    ('options button ground', 'OptionMenu_Normal.bmp', OPTIONS[:2], [(20, 5), (10, 10), (5, 30)],
     '#1E1E1E'),
    ('minimise bar', 'Min_Normal.bmp', MINIMISE[:2], [(6, 9), (10, 10), (13, 9)], '#E2E2E2'),
    ('close cross', 'close_normal.bmp', CLOSE[:2], [(9, 9), (10, 10), (6, 6), (13, 13)], '#BCBCBC'),
    ('close ground', 'close_normal.bmp', CLOSE[:2], [(2, 2), (17, 17), (10, 2)], '#1E1E1E'),
]


def at_rest():
    return AT_REST_FIXED + [
        ('%s button at rest' % model, 'Btn_Normal.png', button_rect(i)[:2], BUTTON_FACE_POINTS,
         '#666668') for i, model in enumerate(facts.MODELS)
    ]


# Hover targets: the control's rectangle, and the artwork it must then show.
HOVERED_FIXED = [
    ('minimise cross', MINIMISE, 'Min_Focus.bmp', [(6, 9), (10, 10), (13, 9)], '#EC7516'),
    ('close cross', CLOSE, 'close_focus.bmp', [(9, 9), (10, 10), (6, 6), (13, 13)], '#F47916'),
    ('options bars', OPTIONS, 'OptionMenu_Focus.bmp', [(20, 13), (15, 20), (25, 26)], '#F24F00'),
]


def hovered():
    return HOVERED_FIXED + [
        ('%s button' % model, button_rect(i), 'Btn_Focus.png', BUTTON_FACE_POINTS, '#B7D77E')
        for i, model in enumerate(facts.MODELS)
    ]


ABOUT_LOOKS = [
    ('outline', 'About_BG.bmp', (0, 0), [(0, 100), (347, 100), (174, 0), (174, 203)], '#B2633C'),
    ('title strip', 'About_BG.bmp', (0, 0), [(250, 14), (300, 3), (5, 26)], '#1A1A1A'),
    ('body', 'About_BG.bmp', (0, 0), [(300, 60), (20, 40), (330, 195)], '#2E2E2E'),
    ('close cross', 'MsgCLose.bmp', ABOUT_CLOSE[:2], [(7, 7), (8, 8)], '#EDEDED'),
]

# The model buttons' green: the keyboard focus frame and the menu's highlight.
GREEN = '#B7D77E'
MENU_GROUND = '#262626'


def hex_colour(rgb):
    return '#%02X%02X%02X' % tuple(rgb[:3])


class Looks:
    """Compares what the X server shows with the artwork files."""

    def __init__(self, x, images_dir=IMAGES, tolerance=TOLERANCE):
        self.x = x
        self.images_dir = images_dir
        self.tolerance = tolerance
        self._images = {}

    def image(self, name):
        if name not in self._images:
            self._images[name] = pixels.read_image(os.path.join(self.images_dir, name))
        return self._images[name]

    def mismatches(self, win, image_name, offset, points, colour, reference=None):
        """Probe points where the screen differs from the artwork (and, given
        a reference screenshot of another build's window, from that)."""
        image = self.image(image_name)
        if colour:
            want = pixels.parse_colour(colour)
            wrong = [p for p in points if pixels.distance(image.rgb(*p), want) > 2]
            if wrong:
                raise CheckFailed('%s is not %s at %s: probe table and artwork disagree'
                                  % (image_name, colour, wrong))
        ox, oy = offset
        xs = [win.x + ox + px for px, _ in points]
        ys = [win.y + oy + py for _, py in points]
        shot = self.x.grab(min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)
        bad = []
        for (px, py), sx, sy in zip(points, xs, ys):
            got, want = shot.rgb(sx, sy), image.rgb(px, py)
            if pixels.distance(got, want) > self.tolerance:
                bad.append('(%d,%d): screen %s, %s %s'
                           % (px, py, hex_colour(got), image_name, hex_colour(want)))
            elif reference is not None:
                other = reference.rgb(ox + px, oy + py)
                if pixels.distance(got, other) > self.tolerance:
                    bad.append('(%d,%d): screen %s, the other build %s'
                               % (px, py, hex_colour(got), hex_colour(other)))
        return bad

    def expect(self, win, table, timeout=5.0, reference=None):
        """Waits until every probe of table matches, then reports the rest."""
        def all_match():
            return not any(self.mismatches(win, img, off, pts, col, reference)
                           for _, img, off, pts, col in table)
        try:
            wait_for('the artwork to be drawn', all_match, timeout)
        except CheckFailed:
            for what, img, off, pts, col in table:
                bad = self.mismatches(win, img, off, pts, col, reference)
                if bad:
                    raise CheckFailed('%s does not look right: %s' % (what, '; '.join(bad)))

    def count_pixels(self, win, rect, predicate):
        x, y, w, h = rect
        shot = self.x.grab(win.x + x, win.y + y, w, h)
        return sum(1 for yy in range(shot.y, shot.y + h) for xx in range(shot.x, shot.x + w)
                   if predicate(shot.rgb(xx, yy)))

    def green_frame_at(self, win, index):
        """Whether the keyboard focus frame is drawn round model button index."""
        x, y, w, h = button_rect(index)
        green = pixels.parse_colour(GREEN)
        return self.count_pixels(win, (x - 4, y + h // 2 - 5, 2, 10),
                                 lambda rgb: pixels.distance(rgb, green) <= 6) > 0

    def grab_window(self, win):
        """The whole window as an Image, for a reference or a screenshot file."""
        return self.x.grab(win.x, win.y, win.width, win.height).to_image()
