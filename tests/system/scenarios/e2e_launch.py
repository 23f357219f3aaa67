"""End-to-end scenarios of starting tools: clicks on each model with the
copy in every state, a slow tool and the waiting label, --model, a failed
start and its box, the keyboard."""

import errno
import os
import shutil
import signal
import stat
import subprocess
import time

from .. import facts
from ..checks import CheckFailed, require as check, wait_for
from ..geometry import BACKGROUND_SPOT, TITLE, WAITING_LABEL, button_rect, centre
from ..session import Launcher, command_line, process_running
from ..shots.looks import BUTTON_FACE_POINTS
from ..digest import md5 as digest
from .e2e_suite import TEXTS, is_red, top_window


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


class LaunchScenarios:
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
        check(self.count_pixels(win, WAITING_LABEL, is_red) > 0,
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
                 lambda: self.count_pixels(win, WAITING_LABEL, is_red) == 0, timeout=10)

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
        check(digest(path) == digest(os.path.join(self.s.tools_dir, model + '.exe')),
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
        check(top_window(self.x, launcher.pid).id == box.id, 'the error box is not on top')
        texts = self.texts(launcher, box.name, 'error box text')
        if texts is not None:
            failed = facts.MODELS[0] + ' 运行失败'
            check(failed in texts, 'error box does not say %s: %s' % (failed, texts))
            self.check_reason(texts, 'zh', home)
        # The waiting label went before the box came.
        check(self.count_pixels(win, WAITING_LABEL, is_red) == 0,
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
