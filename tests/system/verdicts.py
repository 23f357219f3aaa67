"""The verdicts of a run: one line a check, the closing summary, and two
lanes of scenarios at once."""

import os
import pickle
import signal
import sys
import tempfile
import time
import traceback

from . import summary
from .checks import CheckFailed
from .wine.prefix import PreparedPrefix


class Reporter:
    """One line a check, "PASS name  1.2 s" or "FAIL name  1.2 s: why", and
    a closing "<word>: N passed, N failed". A check that raises anything
    fails alone; the launchers' output is shown with its failure. With
    end=False the session's processes outlive the check, for a scenario whose
    steps share one running launcher."""

    def __init__(self):
        self.passed = []
        self.failed = []

    def run(self, name, check, session=None, end=True):
        began = time.monotonic()
        try:
            check()
            self.passed.append(name)
            print('PASS %-40s %5.1f s' % (name, time.monotonic() - began), flush=True)
        except Exception as exc:  # a broken check must not stop the others
            self.failed.append(name)
            print('FAIL %-40s %5.1f s: %s' % (name, time.monotonic() - began, exc), flush=True)
            if not isinstance(exc, CheckFailed):
                traceback.print_exc()
            for launcher in session.launchers if session else []:
                log = launcher.log().strip()
                if log:
                    print('  launcher output:\n    ' + log[-3000:].replace('\n', '\n    '))
        finally:
            if session and end:
                session.end_processes()

    def verdict(self, ok, name):
        """A check whose outcome is already known (a file read, a header)."""
        def decided():
            if not ok:
                raise CheckFailed('not so')
        self.run(name, decided)

    def to_the_end(self, body):
        """Runs a whole run's checks; one that breaks off still shows in the
        count, as a failed check "the checks ran to their end"."""
        try:
            body()
        except Exception as exc:
            traceback.print_exc()
            self.verdict(False, 'the checks ran to their end (%s)' % exc)

    @staticmethod
    def info(text):
        print('INFO ' + text, flush=True)

    def summary(self, word):
        return summary.write(word, len(self.passed), len(self.failed))


def lanes():
    """How many scenarios run at once: VXRTUNE_WINE_LANES, else 2 (the
    machine's two cores; mostly the scenarios wait for wine), but 1 where
    32-bit programs go through qemu's user-mode emulator: there wine's start
    of a new process now and then hangs while another wine session is at work
    (docs/windows.md, "Starts that never come"; setup-wine32.sh leaves the
    route in the cache)."""
    if os.environ.get('VXRTUNE_WINE_LANES'):
        return max(1, int(os.environ['VXRTUNE_WINE_LANES']))
    route = os.path.join(os.environ.get('VXRTUNE_CACHE', '/var/cache/vxrtune'), 'i386-route')
    try:
        emulated = open(route).read().strip() == 'emulated'
    except OSError:
        emulated = False
    return 1 if emulated else 2


def alongside(report, here, there):
    """Runs here() and, at the same time, there(reporter) in a forked child:
    two scenarios that share nothing (each with its own X server, home and
    prefix). The child's lines are kept and printed, all together, once
    here() is done; its verdicts then count in report. Returns what there()
    returned (it must pickle). With one lane (lanes()) the two run one after
    the other."""
    if lanes() < 2:
        here()
        return there(report)
    PreparedPrefix.share()  # one prepared prefix for both
    began = time.monotonic()
    read_fd, write_fd = os.pipe()
    log = tempfile.TemporaryFile()
    sys.stdout.flush()
    sys.stderr.flush()
    pid = os.fork()
    if pid == 0:  # the child: never returns
        try:
            os.close(read_fd)
            os.dup2(log.fileno(), 1)
            os.dup2(log.fileno(), 2)
            child = Reporter()
            result = None
            try:
                result = there(child)
            except Exception as exc:  # the count must still show that it broke off
                traceback.print_exc()
                child.verdict(False, 'the checks beside ran to their end (%s)' % exc)
            child.info('the checks beside took %.0f s' % (time.monotonic() - began))
            sys.stdout.flush()
            sys.stderr.flush()
            with os.fdopen(write_fd, 'wb') as out:
                pickle.dump((child.passed, child.failed, result), out)
        finally:
            os._exit(0)
    os.close(write_fd)
    try:
        here()
        report.info('these checks took %.0f s; the ones beside follow' % (time.monotonic() - began))
    except (SystemExit, KeyboardInterrupt):
        # The run is being ended: the lane beside ends with it (its session
        # cleans up) instead of running on to its end.
        os.kill(pid, signal.SIGTERM)
        raise
    finally:
        with os.fdopen(read_fd, 'rb') as answer:
            data = answer.read()
        os.waitpid(pid, 0)
        log.seek(0)
        sys.stdout.flush()
        sys.stdout.buffer.write(log.read())
        sys.stdout.flush()
        log.close()
    if not data:
        report.verdict(False, 'the checks beside ran to their end (the process died)')
        return None
    passed, failed, result = pickle.loads(data)
    report.passed += passed
    report.failed += failed
    return result
