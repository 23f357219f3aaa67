#!/usr/bin/env python3
"""End-to-end checks of the built launcher on a private X server.

Starts the real VXRTUNE executable under Xvfb with a throw-away home, drives
it with real X input (xdotool) and checks what a user sees and gets: the
window and its artwork, the tools it extracts and starts, the error box, the
language choice and its record, the About dialog, dragging, minimising and
closing. Exit status 0 when every check passed.

    run_e2e.py --launcher build/VXRTUNE --tools-dir build/resources/exe
"""

import argparse
import errno
import hashlib
import os
import shutil
import signal
import stat
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pixels  # noqa: E402
import facts  # noqa: E402
from geometry import (ABOUT_CLOSE, BACKGROUND_SPOT, CLOSE, HEADING_CN, HEADING_EN,  # noqa: E402
                      MINIMISE, OPTIONS, TITLE, WAITING_LABEL, button_rect, centre)
from harness import (CheckFailed, Launcher, Reporter, Session, command_line,  # noqa: E402
                     process_running, wait_for)
from looks import (ABOUT_LOOKS, BUTTON_FACE_POINTS, GREEN, at_rest, hovered,  # noqa: E402
                   IMAGES, MENU_GROUND, TOLERANCE, Looks, hex_colour)
from scenarios_instance import InstanceScenarios  # noqa: E402
from scenarios_keys import KeyScenarios  # noqa: E402

# Texts per language: window titles (from the X server) and texts read
# through the accessibility bus.
TEXTS = {
    'zh': {'error': '错误', 'about': '关于', 'failed': '运行失败', 'wait': '请稍后...',
           'folder_is_file': '无法创建文件夹：该位置已有一个文件。', 'path': '路径：', 'ok': '确定',
           'minimise': '最小化', 'close': '关闭'},
    'en': {'error': 'Error', 'about': 'About', 'failed': 'Run failed', 'wait': 'Please wait...',
           'folder_is_file': 'The folder could not be created: a file is in its place.',
           'path': 'Path: ', 'ok': 'OK', 'minimise': 'Minimise', 'close': 'Close'},
}
# The source tree, for the scripts and the README.
SOURCE_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# The heading reads the same in both languages.
HEADING = ['请选择机型', 'Please select model']


class Suite(KeyScenarios, InstanceScenarios):
    def __init__(self, session):
        self.s = session
        self.x = session.x
        self.looks = Looks(session.x, session.images_dir)
        self.image = self.looks.image
        self.expect_looks = self.looks.expect
        self.count_pixels = self.looks.count_pixels
        self.green_frame_at = self.looks.green_frame_at
        self.point = session.point
        self.click = session.click
        self.park_pointer = session.park_pointer
        self.key_to = session.key_to
        self.notes = []

    # -- helpers ------------------------------------------------------------

    def wait_dialog(self, launcher, title, timeout=10.0):
        return wait_for('a window titled %r' % title,
                        lambda: launcher.windows(name=title), timeout)[0]

    def wait_gone(self, launcher, window, timeout=10.0):
        wait_for('%r to close' % window.name,
                 lambda: all(w.id != window.id for w in launcher.windows()), timeout)

    def wait_reports(self, home, count, timeout=15.0):
        return wait_for('%d tool start report(s)' % count,
                        lambda: (lambda r: r if len(r) >= count else None)(home.reports()),
                        timeout)

    def menu_entry(self, launcher, index):
        """Right-clicks the background and picks the menu entry at index."""
        win = launcher.window
        self.click(win, *BACKGROUND_SPOT, button=3)
        menu = wait_for('the menu to open', lambda: [w for w in launcher.windows()
                                                     if w.override_redirect], timeout=5)[0]
        # Two entries of equal height: aim at the middle of the one wanted.
        self.s.xdotool('mousemove', menu.x + menu.width // 2,
                       menu.y + menu.height * (2 * index + 1) // 4, 'click', 1)
        wait_for('the menu to close', lambda: all(w.id != menu.id for w in launcher.windows()),
                 timeout=5)

    def about_title(self, launcher):
        """Opens the About dialog from the options button, returns its title, closes it."""
        self.click(launcher.window, *centre(OPTIONS))
        dialog = wait_for('the About dialog', lambda: [w for w in launcher.windows()
                                                       if not w.override_redirect])[0]
        # Its close button, a picture only, has a name for screen readers.
        lang = 'zh' if dialog.name == TEXTS['zh']['about'] else 'en'
        texts = self.texts(launcher, dialog.name, 'About dialog texts')
        if texts is not None:
            check(TEXTS[lang]['close'] in texts, 'the About close button has no name %r: %s'
                  % (TEXTS[lang]['close'], texts))
        self.key_to(dialog, 'Escape')
        self.wait_gone(launcher, dialog)
        return dialog.name

    def texts(self, launcher, title, what):
        """The texts of launcher's window titled title, None when they cannot be read."""
        bus = self.s.a11y_bus()
        if not bus:
            self.note('%s not checked: no accessibility bus (%s)' % (what, self.s.a11y_missing))
            return None
        return wait_for('the texts of %r' % title,
                        lambda: bus.window_texts(launcher.pid, title=title), timeout=10)

    def note(self, text):
        if text not in self.notes:
            self.notes.append(text)

    def error_box(self, launcher, lang, model_index=0):
        """Clicks a model whose start must fail and checks the box, then closes it with Enter."""
        self.click(launcher.window, *centre(button_rect(model_index)))
        box = wait_for('the error box', lambda: [w for w in launcher.windows()
                                                 if not w.override_redirect])[0]
        title = TEXTS[lang]['error']
        check(box.name == title, 'error box titled %r, not %r' % (box.name, title))
        texts = self.texts(launcher, box.name, 'error box text')
        if texts is not None:
            text = facts.MODELS[model_index] + ' ' + TEXTS[lang]['failed']
            check(text in texts, 'error box does not say %r: %s' % (text, texts))
            self.check_reason(texts, lang, launcher.home)
        self.key_to(box, 'Return')
        self.wait_gone(launcher, box)
        return box

    def check_reason(self, texts, lang, home):
        """The box names the obstacle (a file in the folder's place) and its path,
        and its button speaks the interface's language."""
        words = TEXTS[lang]
        reason = words['folder_is_file'] + '\n' + words['path'] + home.tool_folder.rstrip('/')
        check(any(reason in t for t in texts), 'error box does not say %r: %s' % (reason, texts))
        check(words['ok'] in texts, 'error box button is not %r: %s' % (words['ok'], texts))

    def expect_window_language(self, launcher, lang):
        texts = self.texts(launcher, TITLE, 'main window texts')
        if texts is not None:
            check(TEXTS[lang]['wait'] in texts and all(h in texts for h in HEADING),
                  'main window texts are not in %s: %s' % (lang, texts))
            # The title strip's picture buttons are named for screen readers.
            names = [TEXTS[lang][key] for key in ('about', 'minimise', 'close')]
            check(all(name in texts for name in names),
                  'title-strip buttons not named %s: %s' % (names, texts))

    def close_launcher(self, launcher):
        self.click(launcher.window, *centre(CLOSE))
        code = launcher.proc.wait(timeout=5)
        check(code == 0, 'the launcher ended with %s, not 0' % code)

    # -- scenarios ------------------------------------------------------------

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
        check(self.count_pixels(win, WAITING_LABEL, _is_red) == 0,
              'the waiting label shows before any click')
        for what, rect in (('Chinese heading', HEADING_CN), ('English heading', HEADING_EN)):
            check(self.count_pixels(win, rect, _is_white) > 20, 'the %s is not drawn' % what)

        for what, rect, image, points, colour in hovered():
            self.point(win, *centre(rect))
            self.expect_looks(win, [(what + ' hovered', image, rect[:2], points, colour)])
            if image == 'Btn_Focus.png':
                # The caption turns black on the green face.
                check(self.count_pixels(win, (rect[0] + 40, rect[1] + 20, 92, 24), _is_black) > 20,
                      '%s: no black caption while hovered' % what)
        self.park_pointer()
        self.expect_looks(win, at_rest())

    def test_launch(self):
        home = self.s.new_home('launch')
        self.park_pointer()
        launcher = self.s.start_launcher(home)
        win = launcher.window
        check(not os.path.exists(home.tool_folder), 'the tool folder exists before any click')

        started = {}
        for i, model in enumerate(facts.MODELS):
            self.click(win, *centre(button_rect(i)))
            report = self.wait_reports(home, i + 1)[-1]
            check(report['model'] == model, 'button %d started %s, not %s'
                  % (i + 1, report['model'], model))
            self.check_started(home, model, report)
            started[model] = report['pid']
        check(not launcher.windows(), 'a window opened besides the started tools: %s'
              % launcher.windows())
        check(launcher.log().count('新建目录是否成功 true') == 1,
              'the folder creation message is not there exactly once:\n' + launcher.log())

        # Later clicks on one model, with its copy in various states.
        index = 3
        model = facts.MODELS[index]
        path = home.tool_path(model)
        for state, change, rewritten in DISK_STATES:
            # A model whose tool is still starting takes no click.
            self.wait_label_gone(win)
            before = os.stat(path) if os.path.exists(path) else None
            change(home, path)
            count = len(home.reports())
            self.click(win, *centre(button_rect(index)))
            report = self.wait_reports(home, count + 1)[-1]
            check(report['model'] == model, '%s: started %s, not %s' % (state, report['model'], model))
            self.check_started(home, model, report)
            check(report['pid'] not in started.values(), '%s: no new process' % state)
            after = os.stat(path)
            if not rewritten:
                check((after.st_ino, after.st_mtime_ns) == (before.st_ino, before.st_mtime_ns),
                      '%s: the copy was written again' % state)
                check(process_running(started[model]),
                      '%s: the first instance of the tool is gone' % state)
            elif before is not None:
                check(after.st_ino != before.st_ino or after.st_mtime_ns != before.st_mtime_ns,
                      '%s: the copy was not written again' % state)
            started[model] = report['pid']
        check(launcher.log().count('新建目录是否成功 true') == 2,
              'a removed folder was not created again with its message:\n' + launcher.log())

        # Two clicks in quick succession: each starts its own model.
        count = len(home.reports())
        first, second = button_rect(1), button_rect(4)
        self.s.xdotool('mousemove', win.x + centre(first)[0], win.y + centre(first)[1], 'click', 1,
                       'mousemove', win.x + centre(second)[0], win.y + centre(second)[1], 'click', 1)
        reports = self.wait_reports(home, count + 2)[count:]
        check(sorted(r['model'] for r in reports) == sorted([facts.MODELS[1], facts.MODELS[4]]),
              'two quick clicks started %s' % [r['model'] for r in reports])
        for r in reports:
            self.check_started(home, r['model'], r)

    def test_slow_tool(self):
        """A tool that takes 2 s to show its window: the label stays while it
        starts, and a second click on its model meanwhile starts nothing."""
        home = self.s.new_home('slow')
        self.park_pointer()
        launcher = self.s.start_launcher(home, extra_env={'VXR_DEMO_WINDOW_DELAY_MS': '2000'})
        win = launcher.window
        index = 4
        model = facts.MODELS[index]
        clicked = time.monotonic()
        self.click(win, *centre(button_rect(index)))
        report = self.wait_reports(home, 1)[-1]
        started = time.monotonic()
        # The label's 3 s count from the start, a little before the report.
        if started - clicked > 2.0:
            self.note('slow_tool: the tool took %.1f s to start; too late to look at the label'
                      % (started - clicked))
            return
        check(self.count_pixels(win, WAITING_LABEL, _is_red) > 0,
              'the waiting label went when the tool was started')
        self.click(win, *centre(button_rect(index)))
        wait_for('the tool window', lambda: self.x.visible(pid=report['pid'], name=model),
                 timeout=10)
        check(time.monotonic() - started > 1.5, 'the tool showed its window at once')
        self.wait_label_gone(win)
        time.sleep(0.5)
        check(len(home.reports()) == 1, 'the second click started %s' % home.reports()[1:])

    def wait_label_gone(self, win):
        """The waiting label stays until a started tool is up, at most 3 s."""
        wait_for('the waiting label to go',
                 lambda: self.count_pixels(win, WAITING_LABEL, _is_red) == 0, timeout=10)

    def run_model_option(self, home, model, lang='zh_CN.UTF-8'):
        """VXRTUNE --model MODEL: no launcher window while it runs; returns
        the process, ended."""
        run = Launcher(self.s, home, lang, args=['--model', model])
        deadline = time.monotonic() + 30
        while run.proc.poll() is None and time.monotonic() < deadline:
            check(not self.s.x.visible(pid=run.pid, name=TITLE),
                  '--model %s showed the launcher window' % model)
            time.sleep(0.1)
        check(run.proc.poll() is not None, '--model %s still runs after 30 s' % model)
        return run

    def test_model_option(self):
        home = self.s.new_home('model')
        # An outdated copy is brought up to date first.
        model = facts.MODELS[3]
        path = home.tool_path(model)
        os.makedirs(os.path.dirname(path))
        with open(path, 'w') as f:
            f.write('an older tool\n')
        os.chmod(path, 0o555)
        run = self.run_model_option(home, model)
        check(run.proc.returncode == 0, '--model %s ended with %s; log:\n%s'
              % (model, run.proc.returncode, run.log()))
        report = self.wait_reports(home, 1)[-1]
        check(report['model'] == model, '--model %s started %s' % (model, report['model']))
        self.check_started(home, model, report)

        # Beside a running launcher.
        launcher = self.s.start_launcher(home)
        # Any case names the model.
        run = self.run_model_option(home, facts.MODELS[1].lower())
        check(run.proc.returncode == 0, '--model beside a launcher ended with %s'
              % run.proc.returncode)
        report = self.wait_reports(home, 2)[-1]
        check(report['model'] == facts.MODELS[1],
              'started %s, not %s' % (report['model'], facts.MODELS[1]))
        check(launcher.proc.poll() is None, 'the running launcher ended')

        # A name that is no model: a box that lists the six, then exit code 2.
        run = Launcher(self.s, home, 'en_US.UTF-8', args=['--model', 'TR999'])
        box = wait_for('the unknown-model box', lambda: [
            w for w in self.s.x.visible(pid=run.pid) if not w.override_redirect], timeout=15)[0]
        check(box.name == TEXTS['en']['error'], 'the box is titled %r' % box.name)
        self.key_to(box, 'Return')
        try:
            code = run.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            raise CheckFailed('--model TR999 still runs after its box was closed')
        check(code == 2, '--model TR999 ended with %s' % code)
        check('There is no model named “TR999”. The models are: %s.' % ', '.join(facts.MODELS)
              in run.log(), 'no message listing the models:\n' + run.log())
        check(len(home.reports()) == 2, 'a tool was started: %s' % home.reports()[2:])

    def check_started(self, home, model, report):
        path = home.tool_path(model)
        check(report['args'] == [path], '%s got arguments %s, not its own path' % (model, report['args']))
        check(os.path.realpath(report['program']) == os.path.realpath(path),
              '%s ran from %s, not %s' % (model, report['program'], path))
        check(command_line(report['pid']) == [path, path],
              '%s is not running as %s (command line %s)' % (model, path, command_line(report['pid'])))
        mode = stat.S_IMODE(os.stat(path).st_mode)
        check(mode == 0o555, '%s copy has mode %o, not 555 (r-xr-xr-x)' % (model, mode))
        check(_digest(path) == _digest(os.path.join(self.s.tools_dir, model + '.exe')),
              '%s copy differs from the supplied tool' % model)

    def test_failure(self):
        home = self.s.new_home('failure')
        os.makedirs(home.documents)
        with open(home.tool_folder, 'w') as f:
            f.write('not a folder\n')
        self.park_pointer()
        launcher = self.s.start_launcher(home, accessible=True)
        win = launcher.window

        self.click(win, *centre(button_rect(0)))
        box = wait_for('the error box', lambda: launcher.windows(), timeout=10)[0]
        check(box.name == TEXTS['zh']['error'], 'error box titled %r, not %r'
              % (box.name, TEXTS['zh']['error']))
        check(box.x >= win.x and box.y >= win.y and box.x + box.width <= win.x + win.width
              and box.y + box.height <= win.y + win.height, 'the error box is not over the window')
        check(_top_window(self.x, launcher.pid).id == box.id, 'the error box is not on top')
        texts = self.texts(launcher, box.name, 'error box text')
        if texts is not None:
            failed = facts.MODELS[0] + ' 运行失败'
            check(failed in texts, 'error box does not say %s: %s' % (failed, texts))
            self.check_reason(texts, 'zh', home)
        # The waiting label went before the box came.
        check(self.count_pixels(win, WAITING_LABEL, _is_red) == 0,
              'the waiting label stays behind the error box')
        self.key_to(box, 'Return')
        self.wait_gone(launcher, box)
        check(launcher.proc.poll() is None, 'the launcher ended after the error box')
        check(home.reports() == [], 'a tool was started: %s' % home.reports())
        check(os.path.isfile(home.tool_folder), 'the file in place of the tool folder was changed')
        # The file counts as the folder: nothing is created, nothing reported.
        check('新建目录是否成功' not in launcher.log(),
              'a folder creation was reported:\n' + launcher.log())
        # The window takes input again.
        self.point(win, *centre(button_rect(2)))
        self.expect_looks(win, [('hovered after the box', 'Btn_Focus.png', button_rect(2)[:2],
                                 BUTTON_FACE_POINTS, '#B7D77E')])

    def test_keyboard(self):
        home = self.s.new_home('keyboard')
        self.park_pointer()
        launcher = self.s.start_launcher(home)
        win = launcher.window
        # At start-up the first model has the focus, unmarked: the mouse
        # user's look. Space starts it; nothing ends the program.
        check(not any(self.green_frame_at(win, i) for i in range(len(facts.MODELS))),
              'a focus frame shows before any key was pressed')
        self.key_to(win, 'space')
        report = self.wait_reports(home, 1)[-1]
        check(report['model'] == facts.MODELS[0], 'Space at start-up started %s, not %s'
              % (report['model'], facts.MODELS[0]))
        check(launcher.proc.poll() is None, 'Space at start-up ended the launcher')

        # Tab, then the arrows, move between the models; Enter starts one.
        steps = [('Tab', 1), ('Right', 2), ('Down', 5), ('Left', 4), ('Up', 1), ('shift+Tab', 0),
                 ('Left', 5)]
        for key, index in steps:
            self.key_to(win, key)
            wait_for('the focus frame round %s after %s' % (facts.MODELS[index], key),
                     lambda: self.green_frame_at(win, index), timeout=5)
        count = len(home.reports())
        self.key_to(win, 'Return')
        report = self.wait_reports(home, count + 1)[-1]
        check(report['model'] == facts.MODELS[5],
              'Enter started %s, not %s' % (report['model'], facts.MODELS[5]))
        self.check_started(home, facts.MODELS[5], report)

        # A mouse press takes the mark away: the window looks as drawn.
        self.click(win, *BACKGROUND_SPOT)
        wait_for('the focus frame to go after a mouse press',
                 lambda: not self.green_frame_at(win, 5), timeout=5)
        # Tab never reaches the title-strip buttons: seven presses go round
        # the six models once and on to the first.
        for _ in range(7):
            self.key_to(win, 'Tab')
        wait_for('the focus frame round %s' % facts.MODELS[0], lambda: self.green_frame_at(win, 0), timeout=5)
        self.wait_label_gone(win)
        self.key_to(win, 'space')
        self.wait_reports(home, count + 2)
        check(launcher.proc.poll() is None, 'a key press ended the launcher')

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
        check(self.count_pixels(win, rect, _is_white) > 20, 'the menu has no light text')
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

    def test_language(self):
        home = self.s.new_home('language')
        os.makedirs(home.documents)
        open(home.tool_folder, 'w').close()  # every start fails: the error box shows the language
        self.park_pointer()

        launcher = self.s.start_launcher(home, lang='en_US.UTF-8', accessible=True)
        self.expect_window_language(launcher, 'en')
        self.error_box(launcher, 'en')
        check(self.about_title(launcher) == TEXTS['en']['about'], 'English: About not titled About')
        check(home.stored_language() is None, 'a language was stored without a choice')

        # Each toggle switches at once, is stored, and wins over the locale at the next start.
        for lang, chosen, code, system in (('en', 'zh', '2', 'en_US.UTF-8'),
                                           ('zh', 'en', '1', 'zh_CN.UTF-8')):
            self.menu_entry(launcher, 0)
            wait_for('Lang=%s in the record' % code, lambda: home.stored_language() == code)
            self.expect_window_language(launcher, chosen)
            check(self.about_title(launcher) == TEXTS[chosen]['about'],
                  'after the toggle from %s: About not in %s' % (lang, chosen))
            self.close_launcher(launcher)
            launcher = self.s.start_launcher(home, lang=system, accessible=True)
            check(self.about_title(launcher) == TEXTS[chosen]['about'],
                  'restart on a %s system: the choice %s was not kept' % (system, chosen))
            self.error_box(launcher, chosen, model_index=5)
            check(home.stored_language() == code, 'the record changed at start-up')

        # The menu's second entry opens the About dialog.
        self.menu_entry(launcher, 1)
        dialog = self.wait_dialog(launcher, TEXTS['en']['about'])
        self.key_to(dialog, 'Escape')
        self.wait_gone(launcher, dialog)

    def test_language_from_earlier_version(self):
        """English chosen with V1.13, never with this version: its first
        start shows English on a Chinese system and keeps the choice."""
        home = self.s.new_home('language-upgrade')
        earlier = os.path.join(home.config, facts.NAME + ' V1.13')
        os.makedirs(earlier)
        with open(os.path.join(earlier, facts.SETTINGS_APPLICATION + '.conf'), 'w') as f:
            f.write('[General]\nLang=1\n')
        self.park_pointer()
        launcher = self.s.start_launcher(home, lang='zh_CN.UTF-8', accessible=True)
        self.expect_window_language(launcher, 'en')
        check(self.about_title(launcher) == TEXTS['en']['about'],
              "V1.13's English choice not taken: About not titled About")
        check(home.stored_language() == '1', "this version's record holds %r, not 1"
              % home.stored_language())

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

    def test_one_window(self):
        """A second start brings the running launcher's window back, even
        minimised or under another window, and ends with 0; a launcher
        killed hard blocks no later start. Under a window manager, which
        minimises and stacks the windows."""
        if not shutil.which('openbox'):
            self.note('one launcher window not checked: openbox is not installed')
            return
        self.s.start_window_manager()
        try:
            home = self.s.new_home('one-window')
            self.park_pointer()
            first = self.s.start_launcher(home)
            win = first.window
            self.s.xdotool('windowminimize', '--sync', win.id)
            wait_for('the window minimised', lambda: not self._shown(win), timeout=5)
            self.expect_hand_over(home)
            wait_for('the minimised window shown again', lambda: self._shown(win), timeout=10)
            check(len(self.x.visible(name=TITLE)) == 1, 'more than one window titled %r' % TITLE)

            # Another user (another runtime folder) has a launcher of their
            # own, whose window covers this one's; a start brings it on top.
            other = self.s.start_launcher(self.s.new_home('one-window-other-user'))
            wait_for("the other user's window on top", lambda: self._top() == other.window.id,
                     timeout=10)
            self.expect_hand_over(home)
            wait_for('the window raised', lambda: self._top() == win.id, timeout=10,
                     fail=lambda: 'the window is not on top: %s' % self.x.visible(name=TITLE))
            check(first.proc.poll() is None, 'the first launcher ended')

            # Killed hard, it leaves its lock file: the next start opens a window.
            os.kill(first.pid, signal.SIGKILL)
            first.proc.wait(timeout=5)
            check(os.path.exists(os.path.join(home.runtime, 'VXRTUNE', 'launcher.lock')),
                  'no lock file in the runtime folder')
            self.s.start_launcher(home)

            # Two starts at the same moment: one window.
            pair_home = self.s.new_home('one-window-pair')
            pair = [Launcher(self.s, pair_home, 'zh_CN.UTF-8') for _ in range(2)]
            ended = wait_for('one of two launchers started together to end', lambda: [
                p for p in pair if p.proc.poll() is not None], timeout=20)
            check(len(ended) == 1 and ended[0].proc.returncode == 0,
                  'launchers started together ended with %s'
                  % [p.proc.returncode for p in pair])
            shown = [p for p in pair if p is not ended[0]][0]
            shown.wait_window()
            time.sleep(1)
            check(len(self.x.visible(pid=shown.pid, name=TITLE)) == 1
                  and shown.proc.poll() is None, 'two launchers started together: not one window')
        finally:
            self.s.stop_window_manager()

    def expect_hand_over(self, home):
        """A plain start in home while a launcher runs there ends with 0,
        showing no window of its own."""
        second = Launcher(self.s, home, 'zh_CN.UTF-8')
        try:
            code = second.proc.wait(timeout=15)
        except subprocess.TimeoutExpired:
            raise CheckFailed('a second start still runs after 15 s')
        check(code == 0, 'a second start ended with %s, not 0:\n%s' % (code, second.log()))
        # Taken by the running launcher (a start that gave up waiting would leave it).
        check(not os.path.exists(os.path.join(home.runtime, 'VXRTUNE', 'show.request')),
              'the request to show the window was not taken')

    def _shown(self, win):
        return any(w.id == win.id for w in self.x.visible())

    def _top(self):
        """The topmost window titled as the launcher's."""
        shown = [w for w in self.x.visible(name=TITLE) if not w.override_redirect]
        return shown[-1].id if shown else None

    def test_run_script(self):
        """tools/run.sh, in a copy of the tree whose setup, build and
        launcher only note that they ran: without a display it stops first,
        with the README's hint, having set up and built nothing; with one
        it sets up, builds the launcher alone and starts it."""
        root = os.path.join(self.s.root, 'run-script')
        os.makedirs(os.path.join(root, 'tools'))
        os.makedirs(os.path.join(root, 'build'))
        shutil.copy(os.path.join(SOURCE_ROOT, 'tools', 'run.sh'), os.path.join(root, 'tools'))
        steps = os.path.join(root, 'steps')
        for path, step in (('tools/setup.sh', 'setup'), ('tools/build.sh', 'build'),
                           ('build/VXRTUNE', 'launcher')):
            with open(os.path.join(root, path), 'w') as f:
                f.write('#!/bin/sh\necho %s "$@" >>"%s"\n' % (step, steps))
            os.chmod(os.path.join(root, path), 0o755)

        def run(display):
            env = {k: v for k, v in os.environ.items()
                   if k not in ('DISPLAY', 'WAYLAND_DISPLAY', 'VXRTUNE_BUILD_DIR')}
            env.update(display)
            return subprocess.run(['bash', os.path.join(root, 'tools', 'run.sh'), 'an-argument'],
                                  env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, text=True, timeout=30)

        def taken():
            try:
                with open(steps) as f:
                    return f.read().splitlines()
            except FileNotFoundError:
                return []

        done = run({})
        check(done.returncode != 0, 'tools/run.sh without a display ended with 0')
        hint = 'xvfb-run -a bash tools/run.sh'
        check(hint in done.stderr, 'no hint %r in what it said:\n%s' % (hint, done.stderr))
        check(taken() == [], 'without a display it ran %s' % taken())
        with open(os.path.join(SOURCE_ROOT, 'README.md'), encoding='utf-8') as f:
            check(hint in f.read(), 'the README does not give the hint %r' % hint)

        done = run({'DISPLAY': self.s.display})
        check(done.returncode == 0, 'tools/run.sh with a display ended with %s:\n%s'
              % (done.returncode, done.stderr))
        check(taken() == ['setup', 'build --target VXRTUNE', 'launcher an-argument'],
              'with a display it ran %s' % taken())


def _change_nothing(home, path):
    pass


def _modify(home, path):
    # A running program cannot be written to: the user has closed the tool.
    _end_tool(path)
    os.chmod(path, 0o755)
    wait_for('the closed tool to let go of its file', lambda: _overwrite(path, 100, b'\x00corrupted\x00'),
             timeout=5)
    os.chmod(path, 0o555)


def _overwrite(path, offset, data):
    try:
        with open(path, 'r+b') as f:
            f.seek(offset)
            f.write(data)
        return True
    except OSError as exc:
        if exc.errno != errno.ETXTBSY:
            raise
        return False


def _end_tool(path):
    for pid in [int(p) for p in os.listdir('/proc') if p.isdigit()]:
        args = command_line(pid)
        if args and args[0] == path:
            os.kill(pid, signal.SIGKILL)


def _delete(home, path):
    os.remove(path)


def _remove_folder(home, path):
    shutil.rmtree(home.tool_folder)


# state of the copy before a click, how to get there, whether it is rewritten
DISK_STATES = [
    ('identical copy', _change_nothing, False),
    ('copy modified on disk', _modify, True),
    ('copy deleted', _delete, True),
    ('folder removed', _remove_folder, True),
]

# what, grip point (window coordinates), pointer travel
DRAGS = [
    ('background drag', BACKGROUND_SPOT, (120, 80)),
    ('heading drag', centre(HEADING_EN), (-40, 30)),
    ('no drag from the options button', centre(OPTIONS), (60, 60)),
    ('no drag from a model button', centre(button_rect(5)), (-70, -50)),
    ('background drag after them', (600, 250), (15, -10)),
]


def check(condition, message):
    if not condition:
        raise CheckFailed(message)


def _is_red(rgb):
    return rgb[0] > 170 and rgb[1] < 70 and rgb[2] < 70


def _is_white(rgb):
    return min(rgb) > 200


def _is_black(rgb):
    return max(rgb) < 60


def _digest(path):
    h = hashlib.md5()
    with open(path, 'rb') as f:
        for chunk in iter(lambda: f.read(1 << 20), b''):
            h.update(chunk)
    return h.hexdigest()


def _top_window(x, pid):
    return [w for w in x.visible() if w.pid == pid][-1]


import scenarios_trust  # noqa: E402
scenarios_trust.add_to(Suite)
import scenarios_report  # noqa: E402
scenarios_report.add_to(Suite)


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

    names = [n for n in dir(Suite) if n.startswith('test_')]
    # This file's scenarios in their order, then those of the mixed-in files.
    names.sort(key=lambda n: (n not in Suite.__dict__, getattr(Suite, n).__code__.co_firstlineno))
    if args.only:
        names = [n for n in names if n[5:] in args.only or n in args.only]
        if not names:
            parser.error('no scenario named %s' % ', '.join(args.only))

    # An interrupted run still ends what it started (the finally blocks).
    def interrupted(signum, _frame):
        raise SystemExit('interrupted by signal %d' % signum)
    signal.signal(signal.SIGTERM, interrupted)
    signal.signal(signal.SIGHUP, interrupted)

    session = Session(os.path.abspath(args.launcher), os.path.abspath(args.tools_dir),
                      os.path.abspath(args.images_dir), keep=args.keep)
    report = Reporter()
    suite = None
    try:
        session.start_x()
        suite = Suite(session)
        for name in names:
            report.run(name[5:], getattr(suite, name), session)
    finally:
        session.close()
        for text in (suite.notes if suite else []):
            print('NOTE', text)
        if args.keep:
            print('kept', session.root)
    return report.summary('scenarios')


if __name__ == '__main__':
    sys.exit(main())
