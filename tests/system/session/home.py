"""A throw-away user for one scenario: home, XDG folders and the file the
demo tools report their starts to."""

import json
import os

from .. import facts


class Home:
    """A throw-away user: home, XDG folders and the tool report file."""

    def __init__(self, root, name):
        self.path = os.path.join(root, name)
        self.config = os.path.join(self.path, '.config')
        self.runtime = os.path.join(self.path, '.runtime')
        for d in (self.config, os.path.join(self.path, '.local', 'share'),
                  os.path.join(self.path, '.local', 'state'), os.path.join(self.path, '.cache')):
            os.makedirs(d, exist_ok=True)
        os.makedirs(self.runtime, mode=0o700, exist_ok=True)
        os.chmod(self.runtime, 0o700)
        self.documents = os.path.join(self.path, 'Documents')
        self.tool_folder = os.path.join(self.documents, 'VXR_APP')
        self.report = os.path.join(self.path, 'tools-started.jsonl')
        # Where the Linux launcher keeps its copies when Documents refuses,
        # and its event log and report (both in the generic data folder).
        self.fallback_folder = os.path.join(self.path, '.local', 'share', 'VXR_APP')
        self.log_folder = os.path.join(self.path, '.local', 'share', 'VXRTUNE')
        self.event_log = os.path.join(self.log_folder, 'events.log')

    def tool_path(self, model):
        return os.path.join(self.tool_folder, model + '.exe')

    @property
    def settings_path(self):
        """The settings record as the toolkit files it: <config>/<organisation>/<application>.conf."""
        return os.path.join(self.config, facts.SETTINGS_ORGANISATION, facts.SETTINGS_APPLICATION + '.conf')

    def stored_language(self):
        """The Lang value of the settings record, or None without one."""
        try:
            with open(self.settings_path, encoding='utf-8') as f:
                text = f.read()
        except FileNotFoundError:
            return None
        for line in text.splitlines():
            key, sep, value = line.partition('=')
            if sep and key.strip() == 'Lang':
                return value.strip()
        return None

    def reports(self):
        try:
            with open(self.report, encoding='utf-8') as f:
                return [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def env(self, display, lang, platform='xcb'):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(('QT_', 'XDG_', 'LC_', 'LANG', 'VXR_', 'DBUS_', 'WAYLAND_'))
               and k not in ('DISPLAY', 'HOME', 'XAUTHORITY', 'SESSION_MANAGER', 'DESKTOP_SESSION')}
        env.update({
            'DISPLAY': display,
            'HOME': self.path,
            'XDG_CONFIG_HOME': self.config,
            'XDG_DATA_HOME': os.path.join(self.path, '.local', 'share'),
            'XDG_STATE_HOME': os.path.join(self.path, '.local', 'state'),
            'XDG_CACHE_HOME': os.path.join(self.path, '.cache'),
            'XDG_RUNTIME_DIR': self.runtime,
            'LANG': lang,
            'LC_ALL': lang,
            'VXR_DEMO_REPORT': self.report,
        })
        if platform:
            env['QT_QPA_PLATFORM'] = platform
        return env
