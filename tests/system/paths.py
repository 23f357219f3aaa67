"""Where the source tree is, for the files the checks read from it."""

import os

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
