"""The programs tools/release.sh runs; each also a module that the release
checks import (as tools.release.<name>, from the top of the source tree)."""
