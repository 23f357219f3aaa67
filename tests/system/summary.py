"""The closing line of every checks runner, "<word>: N passed, N failed",
written here and read back here.

    python3 -m tests.system.summary WORD LOG...

sums the closing lines of several runners' logs (the Windows chain's three)
into one line under WORD; a log without one, a runner that stopped before
its end, counts as one failure. Exit status 1 when anything failed.
"""

import argparse
import re
import sys

LINE = re.compile(r'^([a-z]+): ([0-9]+) passed, ([0-9]+) failed$')


def line(word, passed, failed):
    return '%s: %d passed, %d failed' % (word, passed, failed)


def write(word, passed, failed):
    """Prints the closing line; the exit status that goes with it."""
    print(line(word, passed, failed), flush=True)
    return 1 if failed else 0


def read(text):
    """(passed, failed) of the last closing line in text, or None."""
    found = None
    for row in text.splitlines():
        match = LINE.match(row)
        if match:
            found = (int(match.group(2)), int(match.group(3)))
    return found


def total(paths):
    """(passed, failed) over the logs at paths."""
    passed = failed = 0
    for path in paths:
        try:
            with open(path, encoding='utf-8', errors='replace') as f:
                counts = read(f.read())
        except OSError:
            counts = None
        if counts is None:
            failed += 1
            continue
        passed += counts[0]
        failed += counts[1]
    return passed, failed


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('word', help='the word of the summed line')
    parser.add_argument('logs', nargs='+', help='the runners\' logs')
    args = parser.parse_args(argv)
    return write(args.word, *total(args.logs))


if __name__ == '__main__':
    sys.exit(main())
