"""The Windows VXRTUNE.exe under wine: its event log after the first
round's clicks and a failed start, and --report."""

import json
import os
import subprocess

from .. import facts
from ..checks import CheckFailed, require, wait_for, wait_for_text
from ..session import Launcher
from .wine_window import MODEL_SPOT


class EventLogSteps:

    def log_checks(self):
        """What the clicks so far left in the event log, a failed start's line
        and its box's report, and --report; after refusals()."""
        for name, step in (
                ('a failed start: its line ends the event log, its box leaves the report',
                 self.check_failed_start_logged),
                ('the event log: every line parses; a start, a fallback and --model named',
                 self.check_event_log),
                ('--report prints the report, names its file, exit code 0', self.check_report_option),
                ('the toolkit searches no folder for plug-in DLLs, not even the one it was built for, '
                 'made on the system drive', self.check_plugin_folders),
                ('the policies: HKLM over HKCU, a REG_SZ for a DWORD ignored, a folder expanded',
                 self.check_policies)):
            self.report.run(name, step, self.s, end=False)

    def log_file(self, name):
        return self.s.wine.unix_path(self.s.wine.user_folder + '\\AppData\\Local\\VXRTUNE\\' + name)

    def events(self):
        with open(self.log_file('events.log'), encoding='utf-8') as f:
            return [json.loads(line) for line in f.read().split('\n') if line]

    def check_failed_start_logged(self):
        self.clean_start()
        # A file named VXR_APP in Documents: the box, whatever the language.
        os.makedirs(self.home.documents, exist_ok=True)
        with open(self.home.tool_folder, 'w') as f:
            f.write('not a folder\n')
        # The box's report is gathered while the box stands: only a new file counts.
        if os.path.exists(self.log_file('report.txt')):
            os.remove(self.log_file('report.txt'))
        try:
            self.s.click(self.launcher.window, *MODEL_SPOT)
            self.s.park_pointer()
            box = wait_for('the error box', lambda: self.launcher.windows(name='Error')
                           + self.launcher.windows(name='错误'), timeout=60)[0]
            report = wait_for_text('the box\'s report', self.log_file('report.txt'), timeout=30)
            self.s.key_to(box, 'Return')
        finally:
            os.remove(self.home.tool_folder)
        last = self.events()[-1]
        require(last.get('model') == facts.MODELS[0] and last.get('via') == 'window'
                and last.get('start') == {'result': 'not-tried', 'cause': 'folder-is-file'},
                'the last line is %s' % last)
        require(report.rstrip('\n').split('\n')[-1] == json.dumps(last, separators=(',', ':'),
                                                                 ensure_ascii=False),
                'the report does not end with the failed start\'s line')

    def check_event_log(self):
        events = self.events()
        fallback = self.s.wine.user_folder + '\\AppData\\Local\\VXR_APP\\'
        documents = self.s.wine.user_folder + '\\Documents\\VXR_APP\\'
        started = [e for e in events if e.get('start', {}).get('result') == 'started']
        require(any(e.get('folder', '').lower() == documents.lower()
                    and e['files'].get('result') == 'written' for e in started),
                'no start after a copy written in Documents')
        require(any(e.get('folder', '').lower() == fallback.lower() and 'documents' in e
                    and e['documents'].get('result') == 'refused' for e in started),
                'no start from the fallback folder after Documents refused')
        require(any(e.get('via') == 'command' and e.get('model') == facts.MODELS[3] for e in started),
                'no --model %s line' % facts.MODELS[3])
        self.report.info('%d lines in the event log; the fallback\'s: %s' % (len(events), next(
            json.dumps(e, ensure_ascii=False) for e in started if 'documents' in e)))

    def _run_report(self, locale):
        """VXRTUNE --report under wine in this locale: the run and the
        report file it left."""
        run = Launcher(self.s, self.home, locale, args=['--report'])
        try:
            code = run.proc.wait(timeout=180)
        except subprocess.TimeoutExpired:
            raise CheckFailed('--report still runs after 180 s')
        require(code == 0, 'exit code %s' % code)
        with open(self.log_file('report.txt'), encoding='utf-8') as f:
            return run, f.read()

    def toolkit_plugins(self):
        """The plug-in folder the toolkit was built for, as Windows reads the
        prefix compiled into the executable: a folder of the drive the
        program starts from (no drive letter), made here on C:. Under wine
        the checks start it from Z: (this machine's root), where the
        toolkit's folder exists anyway."""
        with open(self.exe, 'rb') as f:
            data = f.read()
        at = data.index(b'qt_prfxpath=') + len(b'qt_prfxpath=')
        prefix = data[at:data.index(b'\0', at)].decode()
        return prefix.replace('/', '\\') + '\\plugins'

    def check_report_option(self):
        self.s.end_processes()
        # The toolkit's folder made as any account can make it (with a folder
        # for image-format plug-ins): check_plugin_folders reads the report.
        os.makedirs(self.s.wine.unix_path('C:' + self.toolkit_plugins() + '\\imageformats'), exist_ok=True)
        run, report = self._run_report('en_US.UTF-8')
        self.report_text = report
        with open(os.path.join(self.out, 'wine-report.txt'), 'w', encoding='utf-8') as f:
            f.write(report)
        require(report.startswith('VXRTUNE diagnostic report\n'), 'the report begins %r' % report[:80])
        require('launcher 32-bit' in report or self.arch == 'win64', 'not told as 32-bit')
        for model in facts.MODELS:
            require('\n%s (bundled MD5 ' % model in report, '%s not in the report' % model)
        printed = run.log()
        if report in printed.replace('\r\n', '\n'):
            require('report.txt' in printed, 'the printed report does not name its file')
        else:
            # Whether a GUI program's output reaches the terminal is wine's.
            self.report.info('the printed report was not captured; the file holds it')
        self.report.info('the report, as written (also in %s/wine-report.txt):\n%s'
                         % (self.out, report))

    def check_plugin_folders(self):
        report = getattr(self, 'report_text', '')
        line = next((l for l in report.split('\n') if l.startswith('Plug-in folders: ')), None)
        require(line == 'Plug-in folders: none (the plug-ins in use are built into the program)',
                '%s (the folder the toolkit was built for, %s, exists on C: and Z:)' % (
                    line or 'no plug-in line in the report', self.toolkit_plugins()))

    def check_policies(self):
        """Language 1 in HKLM and 2 in HKCU, EventLog as REG_SZ "0" in HKCU,
        ExtractionFolder as REG_EXPAND_SZ in HKCU: on a Chinese system the
        report is in English, names each value with its hive and why one was
        ignored, the log stays on, and the folder is expanded."""
        self.s.end_processes()
        wine = self.s.wine
        key = 'Software\\Policies\\VXRTUNE'
        values = (('HKLM', 'Language', 'REG_DWORD', '1'), ('HKCU', 'Language', 'REG_DWORD', '2'),
                  ('HKCU', 'EventLog', 'REG_SZ', '0'),
                  ('HKCU', 'ExtractionFolder', 'REG_EXPAND_SZ', '%LOCALAPPDATA%\\Managed'))
        try:
            for hive, name, kind, data in values:
                done = wine.run('reg', 'add', hive + '\\' + key, '/v', name, '/t', kind, '/d', data, '/f')
                require(done.returncode == 0, 'reg add %s %s failed: %s' % (hive, name, done.stdout))
            if os.path.exists(self.log_file('report.txt')):
                os.remove(self.log_file('report.txt'))
            _, report = self._run_report('zh_CN.UTF-8')
        finally:
            for hive in ('HKLM', 'HKCU'):
                wine.run('reg', 'delete', hive + '\\' + key, '/f')
        lines = [line.lower() for line in report.split('\n')]
        managed = wine.user_folder + '\\AppData\\Local\\Managed\\'
        for line in ('Language = 1 (from HKLM)',
                     'Ignored: Language = 2 (from HKCU): set by a source read first',
                     'Ignored: EventLog = 0 (from HKCU): wrong type',
                     'ExtractionFolder = %%LOCALAPPDATA%%\\Managed \u2192 %s (from HKCU)' % managed):
            require(line.lower() in lines, 'the report lacks %r:\n%s' % (line, report))
        require(report.startswith('VXRTUNE diagnostic report\n'), 'the report is not in English')
