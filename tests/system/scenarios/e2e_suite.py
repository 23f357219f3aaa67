"""The end-to-end suite's shared part: texts per language, the helpers the
scenarios use (dialogs, menus, the accessibility bus's texts, the error
box) and small pixel tests."""

from .. import facts
from ..checks import require as check, wait_for
from ..geometry import BACKGROUND_SPOT, CLOSE, OPTIONS, TITLE, button_rect, centre
from ..session import wait_started
from ..shots.looks import Looks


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
# The heading reads the same in both languages.
HEADING = ['请选择机型', 'Please select model']


class E2eSuite:
    """The session's helpers that the scenarios share; each scenario file adds
    its scenarios as a mixin (see run_e2e)."""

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
        return wait_started(self.s, home, '%d tool start report(s)' % count,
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


def is_red(rgb):
    return rgb[0] > 170 and rgb[1] < 70 and rgb[2] < 70


def is_white(rgb):
    return min(rgb) > 200


def is_black(rgb):
    return max(rgb) < 60


def top_window(x, pid):
    return [w for w in x.visible() if w.pid == pid][-1]
