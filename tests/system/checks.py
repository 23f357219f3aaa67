"""What every check is made of: its failure, a demand and a patient wait."""

import time


class CheckFailed(AssertionError):
    pass


class Tally:
    """A check(ok, what) for a list of findings: prints each as PASS or
    FAIL and keeps the failures."""

    def __init__(self):
        self.failures = []

    def __call__(self, ok, what):
        print("%s %s" % ("PASS" if ok else "FAIL", what))
        if not ok:
            self.failures.append(what)


def require(ok, message='not so'):
    if not ok:
        raise CheckFailed(message)


def wait_for(what, probe, timeout=10.0, interval=0.05, fail=None):
    """Polls probe() until it returns something truthy; fails after timeout,
    with the message fail() gives when there is one."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        last = probe()
        if last:
            return last
        if time.monotonic() >= deadline:
            raise CheckFailed(fail() if fail else
                              'timed out after %.1f s waiting for %s' % (timeout, what))
        time.sleep(interval)


def wait_for_text(what, path, timeout=10.0):
    """The text of a file that a program is about to leave (it is written
    whole, through a rename), once it is there."""
    def probe():
        try:
            with open(path, encoding='utf-8') as f:
                return f.read()
        except FileNotFoundError:
            return None
    return wait_for(what, probe, timeout=timeout)
