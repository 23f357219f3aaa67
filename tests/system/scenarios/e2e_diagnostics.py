"""End-to-end scenarios: the event log (~/.local/share/VXRTUNE/events.log)
after clicks that start, fall back and fail, a log that cannot be written,
and the diagnostic report of "VXRTUNE --report".

Mixed into run_e2e's Suite; the helpers here take the suite as an argument.
"""

import errno
import hashlib
import json
import os
import shutil
import subprocess
import time

from .. import facts
from ..checks import CheckFailed, require as check, wait_for, wait_for_text
from ..geometry import button_rect, centre
from ..session import Launcher
from ..session.launcher import closing


def _events(home):
    """The event log's lines, each parsed; a line that is no JSON object fails."""
    path = home.event_log
    if not os.path.isfile(path):
        return []
    with open(path, encoding='utf-8') as f:
        lines = [line for line in f.read().split('\n') if line]
    events = []
    for line in lines:
        try:
            events.append(json.loads(line))
        except ValueError:
            raise CheckFailed('a log line is no JSON: %r' % line)
        check(isinstance(events[-1], dict), 'a log line is no JSON object: %r' % line)
    return events


def _in_namespace(launcher, *command):
    """Runs a command in the launcher's private mount namespace."""
    done = subprocess.run(['nsenter', '--target', str(launcher.pid), '--mount', '--'] + list(command),
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True,
                          timeout=30)
    check(done.returncode == 0, '%s failed: %s' % (' '.join(command), done.stdout))


def _click(suite, home, launcher, index):
    count = len(home.reports())
    suite.click(launcher.window, *centre(button_rect(index)))
    return suite.wait_reports(home, count + 1)[-1]


def _check_event(event, model, folder, files, start, what):
    check(event.get('via') == 'window' and event.get('model') == model,
           '%s: the line names %s by %s, not %s by window' % (what, event.get('model'), event.get('via'), model))
    check(os.path.realpath(event.get('folder', '')) == os.path.realpath(folder),
           '%s: the folder is %s, not %s' % (what, event.get('folder'), folder))
    check(event.get('files', {}).get('result') == files,
           '%s: the file work says %s, not %s' % (what, event.get('files'), files))
    check(event.get('start', {}).get('result') == start,
           '%s: the start says %s, not %s' % (what, event.get('start'), start))
    check(isinstance(event.get('time'), str) and 'T' in event['time'], '%s: no time in %s' % (what, event))


def run_report(suite, home, lang, with_display, closed_streams=(), extra_env=None):
    """closed_streams: the standard streams it is started with closed;
    nothing is read back then. extra_env: more environment variables."""
    env = home.env(suite.s.display, lang)
    env.update(extra_env or {})
    if not with_display:
        del env['DISPLAY']
        del env['QT_QPA_PLATFORM']
    streams = dict(preexec_fn=closing(closed_streams)) if closed_streams else \
        dict(stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        return subprocess.run([suite.s.launcher, '--report'], env=env, cwd=home.path, timeout=60,
                              **streams)
    except subprocess.TimeoutExpired:
        raise CheckFailed('--report still runs after 60 s')


class DiagnosticsScenarios:
    """Mixed into the suite: uses its session, homes and checks."""

    def test_report_event_log(self):
        """A click that starts, one that Documents refuses (read-only: the
        fallback folder) and one that fails leave three lines that name what
        happened; the error box's report is left beside the log; a log made
        read-only or a folder at its place changes nothing for a click."""
        home = self.s.new_home('event-log')
        os.makedirs(home.documents)
        private = self._private_mounts_work()
        if private:
            program, args = 'unshare', ['--mount', 'sh', '-c', 'exec "$@"', 'sh', self.s.launcher]
        else:
            self.note('event log: no private mount namespace here; Documents refuses by being '
                      'writable by everyone, and the read-only log is not tried')
            program, args = None, ()
        self.park_pointer()
        launcher = Launcher(self.s, home, 'zh_CN.UTF-8', program=program, args=args)
        launcher.wait_window()
        models = facts.MODELS
        fallback = home.fallback_folder

        started = _click(self, home, launcher, 0)
        if private:
            _in_namespace(launcher, 'mount', '--bind', '-o', 'ro', home.documents, home.documents)
        else:
            os.chmod(home.documents, 0o777)
        refused = _click(self, home, launcher, 1)
        check(refused['args'] == [os.path.join(fallback, models[1] + '.exe')],
               'the refused click started %s' % refused['args'])
        # Both places fail: a folder of the user's stands at the fallback copy's place.
        os.makedirs(os.path.join(fallback, models[2] + '.exe'))
        self.click(launcher.window, *centre(button_rect(2)))
        box = wait_for('the error box', lambda: [w for w in launcher.windows() if not w.override_redirect],
                       timeout=30)[0]
        # The box's report is gathered while the box stands, and left beside the log.
        report = wait_for_text('the box\'s report', os.path.join(home.log_folder, 'report.txt'))
        check(report.startswith('VXRTUNE 诊断报告\n'), 'the box left no report: %r' % report[:80])
        self.key_to(box, 'Return')
        self.wait_gone(launcher, box)

        events = _events(home)
        check(len(events) == 3, 'the log holds %d lines, not 3: %s' % (len(events), events))
        _check_event(events[0], models[0], home.tool_folder, 'written', 'started', 'the first click')
        check(events[0]['start'].get('pid') == started['pid'],
               'the first line names pid %s, the tool runs as %s' % (events[0]['start'].get('pid'), started['pid']))
        _check_event(events[1], models[1], fallback, 'written', 'started', 'the refused click')
        documents = events[1].get('documents', {})
        # The folder is there from the first click: the copy's temporary file is refused.
        expected = {'result': 'refused', 'step': 'temp-file', 'code': errno.EROFS} if private \
            else {'result': 'untrusted'}
        check(all(documents.get(k) == v for k, v in expected.items())
               and os.path.realpath(documents.get('folder', '')) == os.path.realpath(home.tool_folder),
               'the refused click says of Documents %s, not %s' % (documents, expected))
        _check_event(events[2], models[2], fallback, 'refused', 'not-tried', 'the failed click')
        check(events[2]['start'].get('cause') == 'copy-name-in-use' and 'documents' in events[2],
               'the failed click says %s' % events[2])
        # The report's last lines are the log's.
        check(json.loads(report.rstrip('\n').split('\n')[-1]) == events[2],
               'the report does not end with the failed click\'s line')

        # A log that cannot be written: the click goes on as ever.
        shutil.rmtree(os.path.join(fallback, models[2] + '.exe'))
        log = home.event_log
        if private:
            _in_namespace(launcher, 'mount', '--bind', '-o', 'ro', home.log_folder, home.log_folder)
            before = open(log, 'rb').read()
            self.wait_label_gone(launcher.window)
            _click(self, home, launcher, 3)
            check(open(log, 'rb').read() == before, 'the read-only log changed')
            _in_namespace(launcher, 'umount', home.log_folder)
        os.rename(log, log + '.old')
        os.mkdir(log)
        self.wait_label_gone(launcher.window)
        report = _click(self, home, launcher, 4)
        check(report['model'] == models[4], 'started %s, not %s' % (report['model'], models[4]))
        check(os.path.isdir(log) and not os.listdir(log), 'the folder at the log\'s place was changed')
        time.sleep(0.5)  # a late box would show by now
        check(not launcher.windows(), 'a box opened: %s' % launcher.windows())
        self.close_launcher(launcher)

    def test_report_option(self):
        """--report, with and without a display: the report on standard output
        and in the file it names, each model's copy in Documents as prepared,
        exit code 0, no window and nothing started."""
        home = self.s.new_home('report-option')
        models = facts.MODELS
        os.makedirs(home.tool_folder)
        with open(os.path.join(self.s.tools_dir, models[1] + '.exe'), 'rb') as f:
            tool = f.read()
        for model, content in ((models[1], tool), (models[2], b'an older tool\n')):
            with open(home.tool_path(model), 'wb') as f:
                f.write(content)
            os.chmod(home.tool_path(model), 0o555)
        os.mkfifo(home.tool_path(models[3]))
        expected = {models[0]: 'absent',
                    models[1]: 'up to date, %d bytes, MD5 %s' % (len(tool), hashlib.md5(tool).hexdigest()),
                    models[2]: 'outdated', models[3]: 'not a regular file'}

        for lang, with_display, heading in (('en_US.UTF-8', False, 'VXRTUNE diagnostic report'),
                                            ('zh_CN.UTF-8', True, 'VXRTUNE 诊断报告')):
            done = run_report(self, home, lang, with_display)
            out = done.stdout.decode('utf-8', 'replace')
            check(done.returncode == 0, '--report (%s) ended with %s:\n%s%s'
                   % (lang, done.returncode, out, done.stderr.decode('utf-8', 'replace')))
            check(out.startswith(heading + '\n'), '--report (%s) printed %r' % (lang, out[:200]))
            last = out.rstrip('\n').split('\n')[-1]
            path = os.path.join(home.log_folder, 'report.txt')
            check(last.endswith(': ' + path) or last.endswith('：' + path),
                   '--report does not name its file %s: %r' % (path, last))
            with open(path, encoding='utf-8') as f:
                check(out.startswith(f.read()), 'the file differs from what was printed')
            if lang.startswith('en'):
                lines = out.split('\n')
                for model, state in expected.items():
                    at = [i for i, line in enumerate(lines) if line.startswith(model + ' (bundled MD5 ')]
                    check(at and lines[at[0] + 1].startswith('  Documents: ' + state),
                           '%s: %r, not %r' % (model, lines[at[0] + 1] if at else None, state))
                check('Platform: offscreen' in out, 'without a display, no offscreen platform named')
        check(not home.reports(), 'a tool was started: %s' % home.reports())
        check(not os.path.exists(home.tool_path(models[0])), '--report wrote a copy')

    def test_closed_streams(self):
        """Started with a standard stream closed (as a desktop's launcher or
        a service may start it), the number is not taken by a file or the
        display's connection: with its error closed, a click still starts its
        tool and the window still closes; "--report" with its output closed
        still leaves its file and ends with 0."""
        home = self.s.new_home('closed-streams')
        launcher = self.s.start_launcher(home, closed_streams=(2,))
        report = _click(self, home, launcher, 0)
        check(report['model'] == facts.MODELS[0],
              'started %s, not %s' % (report['model'], facts.MODELS[0]))
        self.close_launcher(launcher)

        done = run_report(self, home, 'en_US.UTF-8', True, closed_streams=(1,))
        check(done.returncode == 0, '--report with its streams closed ended with %s' % done.returncode)
        with open(os.path.join(home.log_folder, 'report.txt'), encoding='utf-8') as f:
            text = f.read()
        check(text.startswith('VXRTUNE diagnostic report\n'), 'report.txt holds %r' % text[:80])
