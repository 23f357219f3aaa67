"""A private X server (Xvfb) of a given size, and the connection that looks
at it."""

import os
import select
import subprocess
import time

from ..checks import CheckFailed
from ..session.processes import end_group
from .xlib import XSession


class XServer:
    def __init__(self, folder, screen):
        self.folder = folder
        self.screen = screen
        self.proc = None
        self.display = None
        self.x = None

    def start(self, timeout=15.0):
        """Starts Xvfb, which names its display on a pipe once it listens."""
        read_fd, write_fd = os.pipe()
        log = open(os.path.join(self.folder, 'xvfb.log'), 'wb')
        try:
            self.proc = subprocess.Popen(
                ['Xvfb', '-displayfd', str(write_fd), '-screen', '0',
                 '%dx%dx24' % self.screen, '-nolisten', 'tcp', '-noreset'],
                pass_fds=(write_fd,), stdin=subprocess.DEVNULL, stdout=log,
                stderr=subprocess.STDOUT, start_new_session=True)
        finally:
            os.close(write_fd)
            log.close()
        number = b''
        deadline = time.monotonic() + timeout
        try:
            while not number.endswith(b'\n'):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([read_fd], [], [], left)[0]:
                    raise CheckFailed('Xvfb did not report a display within %.0f s' % timeout)
                chunk = os.read(read_fd, 32)
                if not chunk:
                    raise CheckFailed('Xvfb ended before reporting a display')
                number += chunk
        finally:
            os.close(read_fd)
        self.display = ':' + number.decode().strip()
        self.x = XSession(self.display)

    def close(self):
        if self.x:
            self.x.close()
        end_group(self.proc)
