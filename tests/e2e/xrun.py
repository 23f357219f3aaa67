#!/usr/bin/env python3
"""Runs a command on a private X server of the harness, then ends the server.

    xrun.py [--screen 1280x1024] -- command [args...]

The command finds the server in DISPLAY; the exit code is the command's.
"""

import argparse
import os
import subprocess
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import Session  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--screen', default='1280x800', help='width x height in pixels')
    parser.add_argument('command', nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ['--'] else args.command
    if not command:
        parser.error('no command')
    session = Session(None, None, None, screen=tuple(int(v) for v in args.screen.split('x')))
    try:
        session.start_x()
        return subprocess.run(command, env=dict(os.environ, DISPLAY=session.display)).returncode
    finally:
        session.close()


if __name__ == '__main__':
    sys.exit(main())
