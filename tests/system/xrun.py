"""Runs a command on a private X server of the checks' session, then ends
the server.

    python3 -m tests.system.xrun [--screen 1280x1024] -- command [args...]

The command finds the server in DISPLAY; the exit code is the command's.
"""

import argparse
import os
import subprocess
import sys

from .session import Session


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--screen', default='1280x800', help='width x height in pixels')
    parser.add_argument('command', nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ['--'] else args.command
    if not command:
        parser.error('no command')
    with Session(None, None, None, screen=tuple(int(v) for v in args.screen.split('x'))) as session:
        session.start_x()
        return subprocess.run(command, env=dict(os.environ, DISPLAY=session.display)).returncode


if __name__ == '__main__':
    sys.exit(main())
