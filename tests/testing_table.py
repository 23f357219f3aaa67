"""The table of CTest tests in docs/testing.md against the tests CTest knows
in a build folder (ctest --show-only=json-v1), both ways: a test registered
and not in the table, and a row for a test that is not registered, each fail
by name. Tests that CMake left out of this build because the machine lacks
what they need count as registered (--left-out).

    python3 -B -m tests.testing_table --ctest CTEST --build BUILD [--left-out NAME...]

Run from the top of the source tree (ctest testing_table does so).
Exit 0 when the two agree.
"""

import argparse
import json
import os
import re
import subprocess
import sys

DOC = os.path.join('docs', 'testing.md')
# The table's header row; its rows name their tests, in backticks, in the
# first cell.
HEADER = re.compile(r'^\|\s*test\s*\|\s*what it proves\s*\|\s*$')
NAME = re.compile(r'`([A-Za-z0-9_]+)`')


def documented(text):
    """The names in the first cells of the table's rows, with any named twice."""
    names, twice, inside = [], [], False
    for line in text.splitlines():
        if HEADER.match(line):
            inside = True
            continue
        if not inside:
            continue
        if not line.startswith('|'):
            if names:
                break
            continue
        first = line.split('|')[1]
        if set(first.strip()) <= set('-: '):
            continue
        for name in NAME.findall(first):
            (twice if name in names else names).append(name)
    return names, twice


def registered(ctest, build):
    done = subprocess.run([ctest, '--show-only=json-v1'], cwd=build, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True, timeout=60)
    if done.returncode != 0:
        raise SystemExit('ctest --show-only failed in %s:\n%s' % (build, done.stderr))
    return [test['name'] for test in json.loads(done.stdout)['tests']]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--ctest', required=True, help='the ctest executable')
    parser.add_argument('--build', required=True, help='the build folder')
    parser.add_argument('--left-out', nargs='*', default=[], metavar='NAME',
                        help='tests this build does not register for want of a tool')
    parser.add_argument('--doc', default=DOC)
    args = parser.parse_args()
    with open(args.doc, encoding='utf-8') as f:
        names, twice = documented(f.read())
    known = set(registered(args.ctest, args.build)) | set(args.left_out)
    faults = ['not in the table of %s: %s' % (args.doc, name) for name in sorted(known - set(names))]
    faults += ['in the table of %s but no test: %s' % (args.doc, name) for name in sorted(set(names) - known)]
    faults += ['named twice in the table of %s: %s' % (args.doc, name) for name in twice]
    if not names:
        faults.append('no table "| test | what it proves |" in %s' % args.doc)
    for fault in faults:
        print('FAIL', fault)
    if not faults:
        print('PASS the table of %s names every test, and only those' % args.doc)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
