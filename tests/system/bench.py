"""The benchmark's figures read back and reported (bench/run.sh runs the
programs and leaves their output in one folder).

    python3 -m tests.system.bench tool-sizes FACTS_JSON
    python3 -m tests.system.bench report WORK --reps N ...

tool-sizes prints "model size" for each model of a build's facts file;
report prints the table of figures against their floors and targets, and
exits with 1 when a target is missed.
"""

import argparse
import json
import math
import os
import sys


def median(values):
    """The middle value, as the table has always shown it (an even count's
    mean at six significant digits); nan for none."""
    values = sorted(values)
    if not values:
        return math.nan
    middle = len(values) // 2
    if len(values) % 2:
        return values[middle]
    return float('%.6g' % ((values[middle - 1] + values[middle]) / 2))


def ratio(ours, floor):
    return ours / floor if floor else math.nan


def _lines(path):
    try:
        with open(path, encoding='utf-8', errors='replace') as f:
            return [line.split() for line in f]
    except FileNotFoundError:
        return []


def _number(text):
    try:
        return float(text)
    except (TypeError, ValueError):
        return 0.0


class Figures:
    """The raw output in WORK: click.txt and stall.txt ("key value ..."
    lines), start-*.txt and mem-*.txt (pairs "key value" per round),
    build-*.secs and build-*.peak (one figure a rebuild)."""

    def __init__(self, work):
        self.work = work

    def path(self, name):
        return os.path.join(self.work, name)

    def keyed(self, name, key, column=2):
        for words in _lines(self.path(name)):
            if words and words[0] == key and len(words) >= column:
                return _number(words[column - 1])
        return 0.0

    def click(self, key):
        return self.keyed('click.txt', key)

    def stall(self, key, column=2):
        return self.keyed('stall.txt', key, column)

    def field(self, key, build, kind='start'):
        values = []
        for words in _lines(self.path('%s-%s.txt' % (kind, build))):
            values += [_number(words[i + 1]) for i in range(len(words) - 1) if words[i] == key]
        return values

    def start(self, key, build, kind='start'):
        return median(self.field(key, build, kind))

    def paired(self):
        """Full against small within each round, where both met the same load."""
        full, tiny = self.field('frame_ms', 'full'), self.field('frame_ms', 'tiny')
        if len(_lines(self.path('start-full.txt'))) != len(_lines(self.path('start-tiny.txt'))):
            return math.nan
        # Each round's ratio at six significant digits, as the table has always had it.
        return median([float('%.6g' % (f / t)) if t else math.nan for f, t in zip(full, tiny)])

    def column(self, name):
        return [_number(words[0]) for words in _lines(self.path(name)) if words]

    def tool(self):
        for words in _lines(self.path('click.txt')):
            if words and words[0] == 'tool' and len(words) >= 4:
                return '%s, %s bytes, stored %s' % (words[1], words[2], words[3])
        return ''


def step_name(words, out=''):
    """(what a line of the build's step log was: rcc's pass, the moc/uic
    check, a compile or the link; the output named last, which a link line
    without -o shows)."""
    what = ''
    for i, word in enumerate(words):
        following = words[i + 1] if i + 1 < len(words) else ''
        if word == '--pass':
            what = 'rcc, pass ' + following
        elif 'cmake_autogen' in word:
            what = 'moc/uic check'
        elif word == '-c' and not what:
            what = 'compile ' + following.rsplit('/', 1)[-1]
        elif word == '-o' and not what:
            out = following.rsplit('/', 1)[-1]
    return (what or 'link ' + out), out


def print_steps(path):
    steps = [line for line in _lines(path) if line]
    if not steps:
        return
    print('Embedding steps with full-size tools (last round): time, peak memory, step')
    out = ''
    for words in steps:
        what, out = step_name(words[2:], out)
        print('  %6.1f s %6.0f MB  %s' % (_number(words[0]), _number(words[1]) / 1024, what))
    print()


class Table:
    def __init__(self):
        self.missed = 0

    def row(self, name, ours, floor, ratio_text, target, ok):
        print('%-46s %12s %12s %8s  %-18s %s' % (name, ours, floor, ratio_text, target,
                                                 'ok' if ok else 'MISSED'))
        if not ok:
            self.missed += 1


def report(args):
    fig = Figures(args.work)
    print_steps(fig.path('steps-full.log'))
    eq, first = fig.click('click_equal'), fig.click('click_first')
    miss, outd = fig.click('click_missing'), fig.click('click_outdated')
    md5sum, qtmd5, cpmd5 = fig.click('md5sum'), fig.click('qt_md5'), fig.click('cp_md5sum')
    smiss, slock, sidle = (fig.stall('click_missing_stall'), fig.stall('click_locked_stall'),
                           fig.stall('idle_stall'))
    ff, ft = fig.start('frame_ms', 'full'), fig.start('frame_ms', 'tiny')
    rf, rt = fig.start('rss_kb', 'full', 'mem'), fig.start('rss_kb', 'tiny', 'mem')
    bf, bt = median(fig.column('build-full.secs')), median(fig.column('build-tiny.secs'))
    pf = max(fig.column('build-full.peak') or [0])
    floor1 = min(md5sum, qtmd5)
    exef, exet = os.path.getsize(args.exe_full), os.path.getsize(args.exe_tiny)

    table = Table()
    print('Tools: six padded demo tools, %d bytes; executable %.1f MB (small tools: %.1f MB)'
          % (args.tools_bytes, exef / 1e6, exet / 1e6))
    print('Click figures: tool %s, warm page cache on both sides, median of %d rounds'
          % (fig.tool(), args.click_reps))
    print('Start-up: median of %d per build, memory of %d; build: median of %d rebuilds of the '
          'embedding steps\n' % (args.reps, args.mem_reps, args.build_reps))
    print('%-46s %12s %12s %8s  %-18s %s' % ('cost', 'ours', 'floor', 'ratio', 'target', ''))
    table.row('1 click, copy up to date (ms)', '%.1f' % eq, '%.1f' % floor1,
              '%.2f' % ratio(eq, floor1), '<= 1.15', ratio(eq, floor1) <= 1.15)
    print('    floor: md5sum %.1f ms, QCryptographicHash in-process %.1f ms (the lower counts)'
          % (md5sum, qtmd5))
    print('    median of the per-round ratios (against the faster pass of the same round): %.3f'
          % fig.click('equal_per_round_ratio'))
    table.row('1 first click of a run, copy up to date (ms)', '%.1f' % first, '%.1f' % floor1,
              '%.2f' % ratio(first, floor1), '<= 1.15', ratio(first, floor1) <= 1.15)
    print('    a fresh process; the bundle entry digest is compiled in, so only the copy is read')
    table.row('2 click, copy missing (ms)', '%.1f' % miss, '%.1f' % cpmd5,
              '%.2f' % ratio(miss, cpmd5), '<= 1.5', ratio(miss, cpmd5) <= 1.5)
    table.row('2 click, copy outdated (ms)', '%.1f' % outd, '%.1f' % cpmd5,
              '%.2f' % ratio(outd, cpmd5), '<= 1.5', ratio(outd, cpmd5) <= 1.5)
    print('    floor: cp of the copy to a new file + md5sum of it')
    print('    of the fresh copy, the sync of file and folder before and after its rename: %.1f ms'
          % fig.click('sync'))
    table.row('3 start-up to first full frame (ms)', '%.0f' % ff, '%.0f' % ft,
              '%.3f' % ratio(ff, ft), '<= 1.05', ratio(ff, ft) <= 1.05)
    print('    median of the per-round ratios (full and small started back to back): %.3f'
          % fig.paired())
    print('    until the frame: CPU time %.0f ms against %.0f ms, page faults %d against %d'
          % (fig.start('cpu_ms', 'full'), fig.start('cpu_ms', 'tiny'),
             _whole(fig.start('minflt', 'full')), _whole(fig.start('minflt', 'tiny'))))
    table.row('3 resident memory once idle (MB)', '%.1f' % (rf / 1024), '%.1f' % (rt / 1024),
              '%.3f' % ratio(rf, rt), '<= 1.05, +5 MB', ratio(rf, rt) <= 1.05 and rf - rt <= 5 * 1024)
    print('    floor: the same launcher built with the small demo tools')
    table.row('4 build, embedding steps (s)', '%.1f' % bf, '%.1f' % bt, '+%.1f s' % (bf - bt),
              '<= +20 s', bf - bt <= 20)
    table.row('4 build, largest process (MB)', '%.0f' % (pf / 1024), '-', '-', '<= 512 MB',
              pf <= 512 * 1024)
    print('    floor: the same steps with the small demo tools')
    # The window answers within 5 ms during a click: the click's work runs
    # on threads of its own.
    stall_ms = 5
    table.row('5 window stall, click, copy missing (ms)', '%.1f' % smiss, '%.1f' % sidle, '-',
              '<= %d ms' % stall_ms, smiss <= stall_ms)
    table.row('5 window stall, click, 2 s lock wait (ms)', '%.1f' % slock, '%.1f' % sidle, '-',
              '<= %d ms' % stall_ms, slock <= stall_ms)
    print('    a probe timer (2 ms) on the window thread, worst lateness per click until its start '
          'has run;')
    print('    median of %d rounds (worst round: %.1f and %.1f ms); floor: the same probe idle '
          '(worst %.1f ms)' % (args.stall_reps, fig.stall('click_missing_stall', 4),
                                fig.stall('click_locked_stall', 4), fig.stall('idle_stall', 4)))
    print('    a click whose copy is up to date, no file written: %.1f ms'
          % fig.stall('click_equal_stall'))
    # The error box of a failed start shows at once and gathers its report on
    # a thread of its own: with eleven 1 GB files at the copies' places, read
    # by nothing, and with the bundled tools there, each digested.
    bbig, bcopies = fig.stall('box_big_stall'), fig.stall('box_copies_stall')
    big_ms, copies_ms = 50, 5
    table.row('6 window stall, box report, 11 x 1 GB (ms)', '%.1f' % bbig, '%.1f' % sidle, '-',
              '<= %d ms' % big_ms, bbig <= big_ms)
    table.row('6 window stall, box report, 11 copies (ms)', '%.1f' % bcopies, '%.1f' % sidle, '-',
              '<= %d ms' % copies_ms, bcopies <= copies_ms)
    print('    the same probe from the box\'s showing until its report is in its details; median '
          'of %d rounds' % args.stall_reps)
    print('    (worst round: %.1f and %.1f ms); the reports came after %.0f and %.0f ms'
          % (fig.stall('box_big_stall', 4), fig.stall('box_copies_stall', 4),
             fig.stall('box_big_ms'), fig.stall('box_copies_ms')))
    if table.missed:
        print('\n%d target(s) missed' % table.missed)
        return 1
    print('\nall targets met')
    return 0


def _whole(value):
    return value if math.isnan(value) else int(value)


def tool_sizes(args):
    with open(args.facts, encoding='utf-8') as f:
        facts = json.load(f)
    for model in facts['models']:
        print(model, facts['tool_sizes'][model])
    return 0


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    commands = parser.add_subparsers(dest='command', required=True)
    sizes = commands.add_parser('tool-sizes', help='the models and their tools\' sizes')
    sizes.add_argument('facts', help='a build\'s vxrtune_facts.json')
    sizes.set_defaults(run=tool_sizes)
    table = commands.add_parser('report', help='the table of figures')
    table.add_argument('work', help='the folder of the benchmark programs\' output')
    table.add_argument('--exe-full', required=True, help='the launcher with the full-size tools')
    table.add_argument('--exe-tiny', required=True, help='the launcher with the small tools')
    table.add_argument('--tools-bytes', type=int, required=True, help='the padded tools\' bytes')
    for name in ('reps', 'mem-reps', 'click-reps', 'stall-reps', 'build-reps'):
        table.add_argument('--' + name, type=int, required=True, help='rounds of that kind')
    table.set_defaults(run=report)
    args = parser.parse_args(argv)
    return args.run(args)


if __name__ == '__main__':
    sys.exit(main())
