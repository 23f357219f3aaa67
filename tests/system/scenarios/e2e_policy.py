"""End-to-end scenarios: the administrator's policies in the system's
policies.conf (a folder named by XDG_CONFIG_DIRS) rule where the copies
go, the language and the event log; a policies.conf another account can
change is not read.

Mixed into run_e2e's Suite; the helpers here take the suite as an argument.
"""

import os
import stat

from .. import facts
from ..checks import require as check
from ..digest import md5 as digest
from ..geometry import button_rect, centre
from .e2e_diagnostics import run_report


def policy_folder(suite, name, text, mode=0o644):
    """A system configuration folder holding VXRTUNE/policies.conf with
    text; returns the folder and the file."""
    folder = os.path.join(suite.s.root, name)
    os.makedirs(os.path.join(folder, 'VXRTUNE'))
    for path in (suite.s.root, folder, os.path.join(folder, 'VXRTUNE')):
        os.chmod(path, 0o755)
    path = os.path.join(folder, 'VXRTUNE', 'policies.conf')
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)
    os.chmod(path, mode)
    return folder, path


def _stored_chinese(home):
    """A stored Chinese choice; returns its bytes."""
    os.makedirs(os.path.dirname(home.settings_path), exist_ok=True)
    with open(home.settings_path, 'w', encoding='utf-8') as f:
        f.write('[General]\nLang=2\n')
    with open(home.settings_path, 'rb') as f:
        return f.read()


class PolicyScenarios:
    """Mixed into the suite: uses its session, homes and checks."""

    def test_policy_file(self):
        """ExtractionFolder, Language=1 and EventLog=0 on a Chinese system
        with a stored Chinese choice: the tool is copied to and started from
        the policy's folder, nothing goes to Documents, the window and
        --report speak English, the choice stays stored, and no event log or
        report file is written."""
        home = self.s.new_home('policy')
        folder, conf = policy_folder(
            self, 'policy-xdg',
            '; written by the administrator\n'
            'ExtractionFolder=${HOME}/Managed Copies\nLanguage=1\nEventLog=0\n')
        managed = os.path.join(home.path, 'Managed Copies')
        record = _stored_chinese(home)
        env = {'XDG_CONFIG_DIRS': folder}

        self.park_pointer()
        launcher = self.s.start_launcher(home, lang='zh_CN.UTF-8', accessible=True, extra_env=env)
        self.expect_window_language(launcher, 'en')
        self.click(launcher.window, *centre(button_rect(0)))
        report = self.wait_reports(home, 1)[-1]
        copy = os.path.join(managed, facts.MODELS[0] + '.exe')
        check(report['model'] == facts.MODELS[0], 'started %s, not %s' % (report['model'], facts.MODELS[0]))
        check(os.path.realpath(report['program']) == os.path.realpath(copy) and report['args'] == [copy],
              'the tool ran as %s %s, not from the policy\'s folder %s'
              % (report['program'], report['args'], copy))
        check(digest(copy) == digest(os.path.join(self.s.tools_dir, facts.MODELS[0] + '.exe')),
              'the copy in the policy\'s folder differs from the supplied tool')
        check(stat.S_IMODE(os.lstat(copy).st_mode) == 0o555, 'the copy is not r-xr-xr-x')
        check(not os.path.exists(home.documents), 'something was written to Documents')
        check(not os.path.exists(home.fallback_folder), 'the per-user folder was used')
        check(self.about_title(launcher) == 'About', 'the About dialog is not in English')
        self.close_launcher(launcher)

        with open(home.settings_path, 'rb') as f:
            check(f.read() == record, 'the stored choice was changed')
        check(not os.path.exists(home.event_log), 'an event log was written: %s' % home.event_log)

        done = run_report(self, home, 'zh_CN.UTF-8', False, extra_env=env)
        out = done.stdout.decode('utf-8', 'replace')
        check(done.returncode == 0 and out.startswith('VXRTUNE diagnostic report\n'),
              '--report ended with %s and printed %r' % (done.returncode, out[:200]))
        for line in ('[Policies]', 'ExtractionFolder = ${HOME}/Managed Copies → %s/ (from %s)' % (managed, conf),
                     "  The folder set by your organisation's policy (ExtractionFolder).",
                     'Language = 1 (from %s)' % conf, 'EventLog = 0 (from %s)' % conf,
                     "The report was not saved: your organisation's policy (EventLog) keeps no report file."):
            check(line in out.split('\n'), '--report lacks the line %r:\n%s' % (line, out))
        check(not os.path.exists(os.path.join(home.log_folder, 'report.txt')), 'a report file was kept')
        check(not os.path.exists(home.event_log), 'an event log was written by --report')
        with open(home.settings_path, 'rb') as f:
            check(f.read() == record, 'the stored choice was changed by --report')

    def test_policy_file_untrusted(self):
        """A policies.conf the group may change is not read: the stored
        choice, Documents and the event log stand, and --report says why."""
        home = self.s.new_home('policy-untrusted')
        folder, conf = policy_folder(self, 'policy-xdg-open', 'Language=1\nEventLog=0\n', mode=0o664)
        _stored_chinese(home)
        done = run_report(self, home, 'zh_CN.UTF-8', False, extra_env={'XDG_CONFIG_DIRS': folder})
        out = done.stdout.decode('utf-8', 'replace')
        check(done.returncode == 0 and out.startswith('VXRTUNE 诊断报告\n'),
              '--report ended with %s and printed %r' % (done.returncode, out[:200]))
        line = '未读取策略文件 %s：其他帐户可以更改 %s' % (conf, conf)
        check(line in out.split('\n'), '--report does not name the refused file (%r):\n%s' % (line, out))
        check(os.path.exists(os.path.join(home.log_folder, 'report.txt')),
              'the report file was not kept: EventLog=0 was read from the refused file')
