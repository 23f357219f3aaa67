#!/usr/bin/env python3
"""Renders the README's screenshots from the real launcher under Xvfb.

    tools/screenshots.py --launcher build/VXRTUNE [--out docs/screenshots]

Writes main_zh.png (the main window, Chinese system), main_en.png (English
system, with the right-click menu open and its first entry under the
pointer, since the window itself reads the same in both languages),
about.png (the About dialog), hover.png (the model buttons with the pointer
on one of them), keyboard.png (the same after Tab: the keyboard focus
frame), error_zh.png (the error box for a file in place of the tool folder)
and scale_1.5.png / scale_2.png (the logo and the title-strip buttons on
screens scaled 150 % and 200 %, at the screen's own pixels). Needs Xvfb and xdotool; the
launcher runs with a throw-away home, so nothing of the real user's is read
or written.
"""

import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.join(HERE, '..', 'tests', 'e2e'))

import pixels  # noqa: E402
from harness import (BACKGROUND_SPOT, OPTIONS, POINTER_PARK, Session, button_rect,  # noqa: E402
                     centre, wait_for)
from run_e2e import GREEN  # noqa: E402
from run_e2e import AT_REST, ABOUT_LOOKS, BUTTON_FACE_POINTS, DEFAULT_IMAGES, Suite  # noqa: E402

# The panel behind the model buttons, window coordinates.
BUTTON_PANEL = (22, 398, 957, 181)
MENU_SPOT = (720, 150)
# The logo and the title strip's right end, window coordinates (1x).
SCALED_AREA = (400, 0, 600, 270)


def save(session, path, x, y, width, height):
    image = session.x.grab(x, y, width, height).to_image()
    pixels.write_png(path, image)
    print('wrote', os.path.relpath(path))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--launcher', required=True, help='the built VXRTUNE executable')
    parser.add_argument('--out', default=os.path.normpath(os.path.join(HERE, '..', 'docs', 'screenshots')))
    parser.add_argument('--images-dir', default=DEFAULT_IMAGES)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)

    session = Session(os.path.abspath(args.launcher), None, os.path.abspath(args.images_dir))
    try:
        session.start_x()
        suite = Suite(session)

        # Chinese system: the plain window, a hovered button, the About dialog.
        suite.park_pointer()
        launcher = session.start_launcher(session.new_home('zh'))
        win = launcher.window
        suite.expect_looks(win, AT_REST)
        save(session, os.path.join(args.out, 'main_zh.png'), win.x, win.y, win.width, win.height)

        hovered = button_rect(1)
        suite.point(win, *centre(hovered))
        suite.expect_looks(win, [('hovered', 'Btn_Focus.png', hovered[:2], BUTTON_FACE_POINTS, None)])
        x, y, w, h = BUTTON_PANEL
        save(session, os.path.join(args.out, 'hover.png'), win.x + x, win.y + y, w, h)
        suite.park_pointer()

        suite.key_to(win, 'Tab')
        wait_for('the focus frame', lambda: suite.green_frame_at(win, 1), timeout=5)
        save(session, os.path.join(args.out, 'keyboard.png'), win.x + x, win.y + y, w, h)
        suite.click(win, *BACKGROUND_SPOT)  # a mouse press takes the frame away

        suite.click(win, *centre(OPTIONS))
        dialog = wait_for('the About dialog', lambda: launcher.windows())[0]
        suite.park_pointer()
        suite.expect_looks(dialog, ABOUT_LOOKS)
        save(session, os.path.join(args.out, 'about.png'), dialog.x, dialog.y, dialog.width,
             dialog.height)
        session.end_processes()

        # English system: the window with its menu open.
        launcher = session.start_launcher(session.new_home('en'), lang='en_US.UTF-8')
        win = launcher.window
        suite.expect_looks(win, AT_REST)
        suite.click(win, *MENU_SPOT, button=3)
        wait_for('the menu', lambda: [w for w in launcher.windows() if w.override_redirect])
        menu = [w for w in launcher.windows() if w.override_redirect][0]
        # The menu takes its first motion for the one that opened it.
        for dx in (0, 4):
            session.xdotool('mousemove', menu.x + menu.width // 2 + dx, menu.y + menu.height // 4)
        green = pixels.parse_colour(GREEN)
        wait_for('the highlighted entry', lambda: suite.count_pixels(
            win, (menu.x - win.x, menu.y - win.y, menu.width, menu.height),
            lambda rgb: pixels.distance(rgb, green) <= 4) > 0, timeout=5)
        save(session, os.path.join(args.out, 'main_en.png'), win.x, win.y, win.width, win.height)
        session.end_processes()

        # The error box: a file stands where the tool folder should be.
        home = session.new_home('error')
        os.makedirs(home.documents)
        open(home.tool_folder, 'w').close()
        suite.park_pointer()
        launcher = session.start_launcher(home)
        win = launcher.window
        suite.click(win, *centre(button_rect(0)))
        box = wait_for('the error box', lambda: launcher.windows(), timeout=10)[0]
        suite.park_pointer()
        save(session, os.path.join(args.out, 'error_zh.png'), box.x, box.y, box.width, box.height)
        session.end_processes()

        # Scaled screens: the window moved so that the area is on the screen.
        for factor in ('1.5', '2'):
            scale = float(factor)
            launcher = session.start_launcher(session.new_home('scale' + factor),
                                              extra_env={'QT_SCALE_FACTOR': factor})
            win = launcher.window
            x, y, w, h = (round(v * scale) for v in SCALED_AREA)
            session.xdotool('windowmove', '--sync', win.id, -x, 0)
            win = wait_for('the window moved', lambda: (lambda r: r if r.x == -x else None)(
                launcher.refresh_window()), timeout=5)
            suite.park_pointer()
            strip = pixels.parse_colour('#1E1E1E')
            wait_for('the title strip drawn', lambda: suite.count_pixels(
                win, (round(900 * scale), 5, 1, 1), lambda rgb: pixels.distance(rgb, strip) <= 2),
                timeout=5)
            save(session, os.path.join(args.out, 'scale_%s.png' % factor), win.x + x, win.y + y, w, h)
            session.end_processes()
    finally:
        session.close()
    return 0


if __name__ == '__main__':
    sys.exit(main())
