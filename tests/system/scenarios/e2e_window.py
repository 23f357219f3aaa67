"""End-to-end scenarios of the window: its artwork at rest and hovered,
the menu and icon, sharpness at scale 2, About, dragging, minimising and
closing, and the window manager's own move."""

import shutil
import subprocess
import time

from ..checks import CheckFailed, require as check, wait_for
from ..geometry import (ABOUT_CLOSE, BACKGROUND_SPOT, CLOSE, HEADING_CN, HEADING_EN,
                        MINIMISE, OPTIONS, TITLE, WAITING_LABEL, button_rect, centre)
from ..shots import pixels
from ..shots.looks import (ABOUT_LOOKS, BUTTON_FACE_POINTS, GREEN, at_rest, hovered, MENU_GROUND,
                           TOLERANCE, hex_colour)
from .e2e_suite import TEXTS, is_black, is_red, is_white


# what, grip point (window coordinates), pointer travel
DRAGS = [
    ('background drag', BACKGROUND_SPOT, (120, 80)),
    ('heading drag', centre(HEADING_EN), (-40, 30)),
    ('no drag from the options button', centre(OPTIONS), (60, 60)),
    ('no drag from a model button', centre(button_rect(5)), (-70, -50)),
    ('background drag after them', (600, 250), (15, -10)),
]


class WindowScenarios:
    def test_window_and_artwork(self):
        home = self.s.new_home('looks')
        self.park_pointer()
        launcher = self.s.start_launcher(home)
        win = launcher.window
        check((win.width, win.height) == (1000, 600),
              'window is %dx%d, not 1000x600' % (win.width, win.height))
        check(win.frameless, 'window asks for a frame (Motif hints %s)' % win.motif)
        check(len(self.x.visible(name=TITLE)) == 1, 'more than one window titled %r' % TITLE)

        self.expect_looks(win, at_rest())
        check(self.count_pixels(win, WAITING_LABEL, is_red) == 0,
              'the waiting label shows before any click')
        for what, rect in (('Chinese heading', HEADING_CN), ('English heading', HEADING_EN)):
            check(self.count_pixels(win, rect, is_white) > 20, 'the %s is not drawn' % what)

        for what, rect, image, points, colour in hovered():
            self.point(win, *centre(rect))
            self.expect_looks(win, [(what + ' hovered', image, rect[:2], points, colour)])
            if image == 'Btn_Focus.png':
                # The caption turns black on the green face.
                check(self.count_pixels(win, (rect[0] + 40, rect[1] + 20, 92, 24), is_black) > 20,
                      '%s: no black caption while hovered' % what)
        self.park_pointer()
        self.expect_looks(win, at_rest())

    def test_menu_and_icon(self):
        home = self.s.new_home('menu')
        self.park_pointer()
        launcher = self.s.start_launcher(home)
        win = launcher.window

        # The window icon is the logo, at 1x and 2x.
        icon = self.x._property(win.id, '_NET_WM_ICON') or []
        sizes, at = {}, 0
        while at + 2 <= len(icon):
            w, h = icon[at], icon[at + 1]
            sizes[(w, h)] = icon[at + 2:at + 2 + w * h]
            at += 2 + w * h
        check((128, 128) in sizes, 'no 128 x 128 window icon (sizes %s)' % sorted(sizes))
        logo = self.image('AppIcon.png')
        data = sizes.get((128, 128), [])
        for px, py in ((64, 64), (20, 64), (64, 100), (5, 5)):
            argb = data[py * 128 + px] if data else 0
            got = ((argb >> 16) & 255, (argb >> 8) & 255, argb & 255)
            check(pixels.distance(got, logo.rgb(px, py)) <= TOLERANCE,
                  'window icon differs from the logo at (%d,%d): %s, not %s'
                  % (px, py, hex_colour(got), hex_colour(logo.rgb(px, py))))

        # The menu: dark ground, light text, the green under the pointer.
        self.click(win, *BACKGROUND_SPOT, button=3)
        menu = wait_for('the menu to open', lambda: [w for w in launcher.windows()
                                                     if w.override_redirect], timeout=5)[0]
        ground = pixels.parse_colour(MENU_GROUND)
        rect = (menu.x - win.x + 3, menu.y - win.y + 3, menu.width - 6, menu.height - 6)
        total = (menu.width - 6) * (menu.height - 6)
        dark = self.count_pixels(win, rect, lambda rgb: pixels.distance(rgb, ground) <= 4)
        check(dark > total // 2, 'the menu is not dark (%d of %d pixels %s)' % (dark, total, MENU_GROUND))
        check(self.count_pixels(win, rect, is_white) > 20, 'the menu has no light text')
        # The menu takes its first pointer motion for the one that opened it.
        for dx in (0, 4):
            self.s.xdotool('mousemove', menu.x + menu.width // 2 + dx, menu.y + menu.height // 4)
        green = pixels.parse_colour(GREEN)
        wait_for('the entry under the pointer in green',
                 lambda: self.count_pixels(win, rect, lambda rgb: pixels.distance(rgb, green) <= 4)
                 > total // 5, timeout=5)
        self.s.xdotool('key', 'Escape')
        wait_for('the menu to close', lambda: all(w.id != menu.id for w in launcher.windows()),
                 timeout=5)

    def test_sharp_at_scale_2(self):
        home = self.s.new_home('scale2')
        self.park_pointer()
        launcher = self.s.start_launcher(home, extra_env={'QT_SCALE_FACTOR': '2'})
        win = launcher.window
        check((win.width, win.height) == (2000, 1200), 'at scale 2 the window is %dx%d'
              % (win.width, win.height))
        # The title strip's right end onto the screen.
        self.s.xdotool('windowmove', '--sync', win.id, -900, 0)
        win = wait_for('the window moved', lambda: (lambda w: w if w.x == -900 else None)(
            launcher.refresh_window()), timeout=5)
        for name, rect in (('close_normal@2x.bmp', CLOSE), ('Min_Normal@2x.bmp', MINIMISE)):
            image = self.image(name)
            x, y = rect[0] * 2, rect[1] * 2

            def differences():
                shot = self.x.grab(win.x + x, win.y + y, image.width, image.height)
                return [(px, py) for py in range(image.height) for px in range(image.width)
                        if pixels.distance(shot.rgb(shot.x + px, shot.y + py), image.rgb(px, py)) > 2]
            try:
                wait_for('%s drawn' % name, lambda: not differences(), timeout=5)
            except CheckFailed:
                bad = differences()
                raise CheckFailed('%s at scale 2 is not the 2x image pixel for pixel '
                                  '(%d pixels differ, first %s): a 1x image enlarged?'
                                  % (name, len(bad), bad[:5]))
            # Only the image's own colours: no blended edge.
            palette = {image.rgb(px, py) for py in range(image.height) for px in range(image.width)}
            check(len(palette) == 2, '%s has %d colours, not two' % (name, len(palette)))

    def test_about(self):
        home = self.s.new_home('about')
        self.park_pointer()
        launcher = self.s.start_launcher(home)
        win = launcher.window

        self.click(win, *centre(OPTIONS))
        dialog = self.wait_dialog(launcher, TEXTS['zh']['about'])
        check((dialog.width, dialog.height) == (348, 204),
              'About is %dx%d, not 348x204' % (dialog.width, dialog.height))
        check(dialog.frameless, 'About asks for a frame (Motif hints %s)' % dialog.motif)
        self.park_pointer()
        self.expect_looks(dialog, ABOUT_LOOKS)
        # A second start while About is open brings the window to the front;
        # without a window manager to keep it there, About must come along
        # above it, or it would be buried and the window take no clicks.
        self.expect_hand_over(home)
        time.sleep(0.5)  # the request is taken at once, the raise follows

        def about_on_top():
            stack = [w.id for w in self.x.windows()]
            return dialog.id in stack and stack.index(dialog.id) > stack.index(win.id)
        check(about_on_top(), 'About is under the main window after a second start (stack %s)'
              % [w.id for w in self.x.windows()])
        self.point(dialog, *centre(ABOUT_CLOSE))
        self.expect_looks(dialog, [('About close cross hovered', 'MsgCLose_H.bmp', ABOUT_CLOSE[:2],
                                    [(7, 7), (8, 8)], '#ED2626')])
        self.key_to(dialog, 'Escape')
        self.wait_gone(launcher, dialog)

        # The main window responds again, and About opens afresh and closes by its button.
        self.point(win, *centre(button_rect(0)))
        self.expect_looks(win, [('hovered after About', 'Btn_Focus.png', button_rect(0)[:2],
                                 BUTTON_FACE_POINTS, '#B7D77E')])
        self.click(win, *centre(OPTIONS))
        dialog = self.wait_dialog(launcher, TEXTS['zh']['about'])
        self.click(dialog, *centre(ABOUT_CLOSE))
        self.wait_gone(launcher, dialog)
        check(launcher.proc.poll() is None, 'the launcher ended with the About dialog')

    def test_drag_minimise_close(self):
        home = self.s.new_home('window')
        self.park_pointer()
        launcher = self.s.start_launcher(home)
        self.x.watch_wm_requests()

        origin = (launcher.window.x, launcher.window.y)
        for what, grip, delta in DRAGS:
            win = launcher.refresh_window()
            start = (win.x, win.y)
            gx, gy = win.x + grip[0], win.y + grip[1]
            steps = [(gx + delta[0] * k // 4, gy + delta[1] * k // 4) for k in range(1, 5)]
            args = ['mousemove', gx, gy, 'mousedown', 1]
            for sx, sy in steps:
                args += ['mousemove', sx, sy]
            self.s.xdotool(*args)
            # Drags from a button must not move the window; a background
            # drag after them shows where the window really is.
            if what.startswith('no drag'):
                self.s.xdotool('mouseup', 1)
                continue
            want = (start[0] + delta[0], start[1] + delta[1])
            wait_for('%s to move the window to %s' % (what, want),
                     lambda: (lambda w: (w.x, w.y) == want)(launcher.refresh_window()), timeout=5)
            self.s.xdotool('mouseup', 1)
        win = launcher.refresh_window()
        check(not any(t == '_NET_WM_MOVERESIZE' for _, t, _ in self.x.wm_requests()),
              'asked a window manager that offers no move for one')
        # Only the drags from the background and a label count.
        moved = [d for what, _, d in DRAGS if not what.startswith('no drag')]
        end = (origin[0] + sum(d[0] for d in moved), origin[1] + sum(d[1] for d in moved))
        check((win.x, win.y) == end, 'the window ended at %s, not %s' % ((win.x, win.y), end))
        self.park_pointer()
        self.expect_looks(win, at_rest()[:4])

        self.click(win, *centre(MINIMISE))
        wait_for('a request to iconify the window',
                 lambda: any(w == win.id and t == 'WM_CHANGE_STATE' and d[0] == 3
                             for w, t, d in self.x.wm_requests()), timeout=5)

        self.s.xdotool('mousemove', win.x + centre(CLOSE)[0], win.y + centre(CLOSE)[1])
        self.s.xdotool('click', 1)
        clicked = time.monotonic()
        try:
            code = launcher.proc.wait(timeout=1.0)
        except subprocess.TimeoutExpired:
            raise CheckFailed('the launcher still runs 1 s after the close button')
        check(code == 0, 'the close button ended the launcher with %s, not 0' % code)
        check(time.monotonic() - clicked <= 1.0, 'closing took more than a second')

    def test_system_move(self):
        """Under a window manager that offers its own move, a drag is handed
        to it; the window opens centred in its free area there too."""
        if not shutil.which('openbox'):
            self.note('system move not checked: openbox is not installed')
            return
        self.s.start_window_manager()
        try:
            home = self.s.new_home('system-move')
            self.park_pointer()
            self.x.watch_wm_requests()
            launcher = self.s.start_launcher(home)
            sw, sh = self.s.screen
            centred = ((sw - 1000) // 2, (sh - 600) // 2)
            at = lambda: (lambda w: (w.x, w.y))(launcher.refresh_window())
            # The window manager frames the window after it is mapped.
            wait_for('the window centred', lambda: at() == centred, timeout=5,
                     fail=lambda: 'the window at %s is not centred on the %dx%d screen at %s'
                     % (at(), sw, sh, centred))
            # Openbox frames a new window without telling it where the frame
            # went, so on a busy machine the toolkit may still take the window
            # for being at 0,0; a move by the window manager tells it. (It is
            # the same for a drag of the toolkit's own.)
            win = launcher.refresh_window()
            start = (centred[0] + 20, centred[1] + 20)
            self.s.xdotool('windowmove', '--sync', win.id, *start)
            wait_for('the window moved', lambda: at() == start, timeout=5)
            self.point(win, *centre(button_rect(0)))
            self.expect_looks(launcher.refresh_window(), [
                ('hovered once moved', 'Btn_Focus.png', button_rect(0)[:2], BUTTON_FACE_POINTS,
                 '#B7D77E')])
            gx, gy = start[0] + BACKGROUND_SPOT[0], start[1] + BACKGROUND_SPOT[1]
            delta = (-90, 60)
            self.s.xdotool('mousemove', gx, gy, 'mousedown', 1)
            # The window manager takes the pointer once it has the request; a
            # hand moves no sooner.
            wait_for('the drag handed to the window manager (_NET_WM_MOVERESIZE)',
                     lambda: any(t == '_NET_WM_MOVERESIZE' for _, t, _ in self.x.wm_requests()),
                     timeout=5)
            time.sleep(0.2)
            for k in range(1, 5):
                self.s.xdotool('mousemove', gx + delta[0] * k // 4, gy + delta[1] * k // 4)
                time.sleep(0.05)
            want = (start[0] + delta[0], start[1] + delta[1])
            try:
                wait_for('the window manager to move the window to %s' % (want,),
                         lambda: at() == want, timeout=5,
                         fail=lambda: 'the window is at %s, not %s (requests: %s)' % (
                             at(), want, [d[:3] for _, t, d in self.x.wm_requests()
                                          if t == '_NET_WM_MOVERESIZE']))
            finally:
                self.s.xdotool('mouseup', 1)
            self.close_launcher(launcher)
        finally:
            self.s.stop_window_manager()
