"""A window manager (openbox) on a private display: it offers the desktop's
own move (_NET_WM_MOVERESIZE) and frames the windows."""

import subprocess

from ..checks import wait_for
from ..session.processes import end_group


class WindowManager:
    def __init__(self, x, env):
        self.proc = subprocess.Popen(['openbox', '--sm-disable'], env=env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, start_new_session=True)
        wait_for('the window manager', lambda: x.root_property('_NET_SUPPORTING_WM_CHECK'),
                 timeout=10)

    def stop(self):
        end_group(self.proc)
