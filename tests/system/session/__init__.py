"""The session of a checks run and its parts: homes, launchers, processes."""

from .home import Home
from .launcher import Launcher
from .processes import command_line, process_running, remove_tree
from .session import Session
from .starts import seen, wait_started

__all__ = ['Home', 'Launcher', 'Session', 'command_line', 'process_running', 'remove_tree', 'seen',
           'wait_started']
