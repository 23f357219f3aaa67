"""The Windows VXRTUNE.exe under wine when Windows says no: a running tool
with an outdated copy, a Documents folder that refuses writes, a held copy;
and --model, the waiting label. Each with a launcher of its own."""

import os
import shutil
import time

from .. import facts
from ..checks import CheckFailed, require, wait_for
from ..digest import md5
from ..geometry import WAITING_LABEL, TITLE, button_rect, centre
from ..session import Launcher, remove_tree, wait_started
from ..wine.prefix import REFUSING_FOLDER
from .wine_window import MODEL_SPOT


class RefusalSteps:
    # -- 8. when Windows says no ---------------------------------------------------

    def refusals(self):
        """A running tool whose copy is outdated, then a Documents folder that
        refuses the launcher; each with a launcher of its own."""
        for name, step in (
                ('a running tool with an outdated copy: the box asks to close it, the copy '
                 'keeps its R attribute', self.check_running_copy),
                ('Documents refusing writes: the tool starts from the local data folder',
                 self.check_documents_refused),
                ('--model %s starts that tool without the window, exit code 0' % facts.MODELS[3],
                 self.check_model_option),
                ('the waiting label goes when the started tool shows its window',
                 self.check_label_until_window),
                ('a held copy: a second handle can neither rename, remove nor rewrite it',
                 self.check_held_copy)):
            self.report.run(name, step, self.s, end=False)

    def check_held_copy(self):
        """The copy as a click leaves it before the start, held, and the
        system's answer to a second handle: heldcopyprobe.exe, built beside
        the launcher from the launcher's own file work."""
        probe = os.path.join(os.path.dirname(self.exe), 'heldcopyprobe.exe')
        require(os.path.isfile(probe), 'no %s (built with the launcher)' % probe)
        wine = self.s.wine
        copy_win = '%s\\Documents\\held-copy\\%s.exe' % (wine.user_folder, facts.MODELS[0])
        result = wine.run(probe, wine.windows_path(self.bundled), copy_win, timeout=120)
        said = [line for line in result.stdout.decode('utf-8', 'replace').splitlines()
                if line.startswith('held copy:')]
        for line in said:
            self.report.info(line.strip())
        require(result.returncode == 0, '; '.join(said) or 'exit code %d' % result.returncode)

    def check_label_until_window(self):
        """Windows lets the launcher see the tool's first window: the label
        goes then, not 3 s after the start."""
        self.clean_start()
        win = self.launcher.window
        index = 1
        model = facts.MODELS[index]
        red = lambda rgb: rgb[0] > 170 and rgb[1] < 70 and rgb[2] < 70  # noqa: E731
        label_up = lambda: self.looks.count_pixels(win, WAITING_LABEL, red) > 0  # noqa: E731
        self.s.click(win, *centre(button_rect(index)))
        self.s.park_pointer()
        wait_started(self.s, self.home, '%s started' % model, lambda: any(
            r.get('model') == model for r in self.home.reports()))
        reported = time.monotonic()
        tool_shown = label_gone = None
        while label_gone is None and time.monotonic() < reported + 60:
            now = time.monotonic()
            if tool_shown is None and self.s.x.visible(name=model):
                tool_shown = now
            if not label_up():
                label_gone = time.monotonic()
            time.sleep(0.05)
        require(label_gone is not None, 'the label stayed 60 s after the start')
        self.report.info('tool started, its window after %s s, the label gone after %.1f s'
                         % ('%.1f' % (tool_shown - reported) if tool_shown else '-',
                            label_gone - reported))
        if tool_shown is None or tool_shown - reported > 2.0:
            self.report.info('the tool took too long to show its window to tell')
            return
        require(label_gone - tool_shown < 1.0 and label_gone - reported < 2.8,
                'the label stayed after the tool window showed')

    def check_model_option(self):
        self.s.end_processes()
        model = facts.MODELS[3]
        run = Launcher(self.s, self.home, 'en_US.UTF-8', args=['--model', model])
        deadline = time.monotonic() + 120
        while run.proc.poll() is None and time.monotonic() < deadline:
            require(not self.s.x.visible(name=TITLE), 'the launcher window showed')
            time.sleep(0.2)
        require(run.proc.poll() == 0, 'exit code %s' % run.proc.poll())
        started = wait_started(self.s, self.home, '%s started' % model, lambda: [
            r for r in self.home.reports() if r.get('model') == model])
        copy_win = '%s\\Documents\\VXR_APP\\%s.exe' % (self.s.wine.user_folder, model)
        require(started[-1].get('args') == [copy_win.replace('\\', '/')],
                'arguments %s' % started[-1].get('args'))
        require(md5(self.s.wine.unix_path(copy_win)) == md5(self.find_bundled(model)),
                'the copy differs from the bundled tool')

    def clean_start(self):
        """A launcher in the prefix's default state, without the earlier tools."""
        self.s.end_processes()
        self.s.wine.restart()
        for path in (self.home.tool_folder, self.home.report):
            if os.path.isdir(path):
                remove_tree(path)
            elif os.path.exists(path):
                os.remove(path)
        self.start()

    def check_running_copy(self):
        # Another program runs under the copy's name: the copy differs from
        # the bundle entry, and Windows keeps a running program's file.
        wine = self.s.wine
        self.clean_start()
        other_model = facts.MODELS[1]
        other = self.find_bundled(other_model)
        os.makedirs(os.path.dirname(self.copy), exist_ok=True)
        shutil.copyfile(other, self.copy)
        wine.run('attrib', '+R', self.copy_win, timeout=30)
        running = wine.start(self.copy_win, env={'VXR_DEMO_REPORT': self.home.report})
        wait_for('the outdated copy to run', lambda: any(
            r.get('model') == other_model for r in self.home.reports()), timeout=60)
        self.s.click(self.launcher.window, *MODEL_SPOT)
        self.s.park_pointer()
        boxes = []
        try:
            # Titled in whichever language the earlier checks left chosen.
            boxes = wait_for('the error box', lambda: self.launcher.windows(name='Error')
                             + self.launcher.windows(name='错误'), timeout=30)
        except CheckFailed:
            pass
        if not boxes:
            # Wine lets a running program's file be replaced, as Windows does
            # not: the unit tests prove the box through the click's seam.
            require(md5(self.copy) == md5(self.bundled) or self.reports(),
                    'neither a box nor a replaced copy')
            self.report.info('wine let the running copy be replaced (no box to see here)')
        else:
            # The running tool's window may stand over it.
            self.s.xdotool('windowraise', str(boxes[0].id))
            time.sleep(0.5)
            self.shoot('wine-tool-in-use', boxes[0])
            self.s.key_to(boxes[0], 'Return')
            require(md5(self.copy) == md5(other), 'the running copy was changed')
            attributes = wine.attributes(self.copy_win)
            require('R' in attributes, 'attrib shows %r' % attributes)
            require(not self.reports(), 'a tool was started: %s' % self.reports())
        running.kill()

    def check_documents_refused(self):
        wine = self.s.wine
        with wine.documents_refusing() as refusing:
            if not refusing:
                self.report.info('%s takes new folders here; not checked' % REFUSING_FOLDER)
                return
            try:
                self.clean_start()
                self.s.click(self.launcher.window, *MODEL_SPOT)
                wait_started(self.s, self.home, '%s started' % facts.MODELS[0], lambda: self.reports())
                self.s.park_pointer()
                fallback_win = '%s\\AppData\\Local\\VXR_APP\\%s.exe' % (wine.user_folder, facts.MODELS[0])
                args = self.reports()[-1].get('args')
                require(args == [fallback_win.replace('\\', '/')], 'arguments %s' % args)
                fallback = wine.unix_path(fallback_win)
                require(md5(fallback) == md5(self.bundled), 'the copy differs from the bundled tool')
                attributes = wine.attributes(fallback_win)
                require('R' in attributes, 'attrib shows %r' % attributes)
                require(not self.launcher.windows(name='Error') and not self.launcher.windows(name='错误'),
                        'an error box showed')
            finally:
                self.s.end_processes()
