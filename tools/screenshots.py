#!/usr/bin/env python3
"""Renders the README's screenshots from the real launcher under Xvfb.

    tools/screenshots.py --launcher build/VXRTUNE [--out docs/screenshots]

Writes main_zh.png (the main window, Chinese system), main_en.png (English
system, with the right-click menu open, since the window itself reads the
same in both languages), about.png (the About dialog) and hover.png (the
model buttons with the pointer on one of them). Needs Xvfb and xdotool; the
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
from run_e2e import AT_REST, ABOUT_LOOKS, BUTTON_FACE_POINTS, DEFAULT_IMAGES, Suite  # noqa: E402

# The panel behind the model buttons, window coordinates.
BUTTON_PANEL = (22, 398, 957, 181)
MENU_SPOT = (720, 150)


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
        # Park the pointer where it hovers no entry, so no entry is highlighted.
        session.xdotool('mousemove', win.x + BACKGROUND_SPOT[0], win.y + BACKGROUND_SPOT[1])
        suite.expect_looks(win, AT_REST[:2])
        save(session, os.path.join(args.out, 'main_en.png'), win.x, win.y, win.width, win.height)
    finally:
        session.close()
    return 0


if __name__ == '__main__':
    sys.exit(main())
