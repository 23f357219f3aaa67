"""Renders the README's screenshots from the real launcher under Xvfb.

    python3 -m tests.system.screenshots --launcher build/VXRTUNE [--out docs/screenshots]

Writes main_zh.png (the main window, Chinese system), main_en.png (English
system, with the right-click menu open and its first entry under the
pointer, since the window itself reads the same in both languages),
about.png (the About dialog), hover.png (the model buttons with the pointer
on one of them), keyboard.png (the same after Tab: the keyboard focus
frame), error_zh.png (the error box for a file in place of the tool folder),
and for a 1920 x 1080 screen whose desktop asks for 125 %, 150 % and 200 %
(Xft.dpi 120, 144, 192; a task bar's worth of the screen's foot out of the
free area): screen_<percent>.png (the whole screen at half size, the task
bar drawn in) and scale_<percent>.png (the logo and the title-strip buttons
at the screen's own pixels). Needs Xvfb, xdotool and ImageMagick's convert;
the launcher runs with a throw-away home, so nothing of the real user's is
read or written.
"""

import argparse
import os
import sys

from . import facts
from .checks import wait_for
from .geometry import BACKGROUND_SPOT, OPTIONS, button_rect, centre, task_bar_area
from .paths import SOURCE
from .session import Session
from .shots import pixels
from .shots.looks import ABOUT_LOOKS, BUTTON_FACE_POINTS, GREEN, IMAGES, Looks, at_rest

# The panel behind the model buttons, window coordinates.
BUTTON_PANEL = (22, 398, 957, 181)
MENU_SPOT = (720, 150)
# The logo and the title strip's right end, window coordinates (1x).
SCALED_AREA = (400, 0, 600, 270)
LAPTOP = (1920, 1080)
SCALED_DPIS = (120, 144, 192)


def strip_drawn(session, win, scale, colour):
    shot = session.x.grab(win.x + round(900 * scale), win.y + 5, 1, 1)
    return pixels.distance(shot.rgb(shot.x, shot.y), colour) <= 2


def save(session, path, x, y, width, height):
    image = session.x.grab(x, y, width, height).to_image()
    pixels.write_png(path, image)
    print('wrote', os.path.relpath(path))


def window_shots(session, out):
    """The main window in both languages, a hovered button, the keyboard's
    frame, About and the error box."""
    looks = Looks(session.x, session.images_dir)

    # Chinese system: the plain window, a hovered button, the About dialog.
    session.park_pointer()
    launcher = session.start_launcher(session.new_home('zh'))
    win = launcher.window
    looks.expect(win, at_rest())
    save(session, os.path.join(out, 'main_zh.png'), win.x, win.y, win.width, win.height)

    hovered = button_rect(1)
    session.point(win, *centre(hovered))
    looks.expect(win, [('hovered', 'Btn_Focus.png', hovered[:2], BUTTON_FACE_POINTS, None)])
    x, y, w, h = BUTTON_PANEL
    save(session, os.path.join(out, 'hover.png'), win.x + x, win.y + y, w, h)
    session.park_pointer()

    session.key_to(win, 'Tab')
    wait_for('the focus frame', lambda: looks.green_frame_at(win, 1), timeout=5)
    save(session, os.path.join(out, 'keyboard.png'), win.x + x, win.y + y, w, h)
    session.click(win, *BACKGROUND_SPOT)  # a mouse press takes the frame away

    session.click(win, *centre(OPTIONS))
    dialog = wait_for('the About dialog', lambda: launcher.windows())[0]
    session.park_pointer()
    looks.expect(dialog, ABOUT_LOOKS)
    save(session, os.path.join(out, 'about.png'), dialog.x, dialog.y, dialog.width,
         dialog.height)
    session.end_processes()

    # English system: the window with its menu open.
    launcher = session.start_launcher(session.new_home('en'), lang='en_US.UTF-8')
    win = launcher.window
    looks.expect(win, at_rest())
    session.click(win, *MENU_SPOT, button=3)
    wait_for('the menu', lambda: [w for w in launcher.windows() if w.override_redirect])
    menu = [w for w in launcher.windows() if w.override_redirect][0]
    # The menu takes its first motion for the one that opened it.
    for dx in (0, 4):
        session.xdotool('mousemove', menu.x + menu.width // 2 + dx, menu.y + menu.height // 4)
    green = pixels.parse_colour(GREEN)
    wait_for('the highlighted entry', lambda: looks.count_pixels(
        win, (menu.x - win.x, menu.y - win.y, menu.width, menu.height),
        lambda rgb: pixels.distance(rgb, green) <= 4) > 0, timeout=5)
    save(session, os.path.join(out, 'main_en.png'), win.x, win.y, win.width, win.height)
    session.end_processes()

    # The error box: a file stands where the tool folder should be.
    home = session.new_home('error')
    os.makedirs(home.documents)
    open(home.tool_folder, 'w').close()
    session.park_pointer()
    launcher = session.start_launcher(home)
    win = launcher.window
    session.click(win, *centre(button_rect(0)))
    box = wait_for('the error box', lambda: launcher.windows(), timeout=10)[0]
    session.park_pointer()
    save(session, os.path.join(out, 'error_zh.png'), box.x, box.y, box.width, box.height)
    session.end_processes()


def scale_shots(session, out, dpi):
    """The whole screen and the scaled window at one display scale."""
    percent = round(dpi * 100 / 96)
    area = task_bar_area(LAPTOP, dpi)
    session.set_display_scale(dpi, area)
    session.xdotool('mousemove', LAPTOP[0] // 2, LAPTOP[1] - 5)
    launcher = session.start_launcher(session.new_home('scale%d' % percent))
    win = launcher.window
    scale = win.width / 1000
    strip = pixels.parse_colour('#1E1E1E')
    wait_for('the title strip drawn', lambda: strip_drawn(session, win, scale, strip), timeout=5)
    session.save_screen(os.path.join(out, 'screen_%d.png' % percent), area)
    print('wrote', os.path.relpath(os.path.join(out, 'screen_%d.png' % percent)))
    x, y, w, h = (round(v * scale) for v in SCALED_AREA)
    save(session, os.path.join(out, 'scale_%d.png' % percent), win.x + x, win.y + y, w, h)
    print('  %d %%: window %dx%d at %d,%d (scale %.2f)' % (percent, win.width, win.height,
                                                          win.x, win.y, scale))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--launcher', required=True, help='the built VXRTUNE executable')
    parser.add_argument('--out', default=os.path.join(SOURCE, 'docs', 'screenshots'))
    parser.add_argument('--images-dir', default=IMAGES)
    args = parser.parse_args()
    facts.load_beside(args.launcher)
    os.makedirs(args.out, exist_ok=True)
    launcher, images = os.path.abspath(args.launcher), os.path.abspath(args.images_dir)

    with Session(launcher, None, images) as session:
        session.start_x()
        window_shots(session, args.out)
    # A 1920 x 1080 laptop screen scaled the way its desktop asks
    # (Xft.dpi), a task bar's worth of its foot out of the free area.
    for dpi in SCALED_DPIS:
        with Session(launcher, None, images, screen=LAPTOP) as session:
            session.start_x()
            scale_shots(session, args.out, dpi)
    return 0


if __name__ == '__main__':
    sys.exit(main())
