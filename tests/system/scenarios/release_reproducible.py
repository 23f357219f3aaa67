"""Same source, same bytes: the launcher built a second time from a copy of
the source at another path, with another time zone, language and umask, and
that build packed with the first release's signatures, give the release's
files byte for byte; a signature removed gives the unsigned file; and the
comparison names where a difference put in on purpose lies."""

import hashlib
import io
import os
import shutil
import subprocess
import zipfile

from ..checks import require
from ..paths import SOURCE
from .release_base import quiet
from tools.release import compare_release

# The second build's surroundings: all unlike the first's.
ELSEWHERE = {'TZ': 'Pacific/Chatham', 'LANG': 'zh_CN.UTF-8', 'LC_ALL': ''}
ELSEWHERE_UMASK = 0o077


def copy_source(destination):
    """The source as it is here (edits included) in a clone of its commit at
    destination: the release takes the commit's time from git."""
    head = subprocess.run(['git', '-C', SOURCE, 'rev-parse', 'HEAD'], capture_output=True,
                          text=True, check=True).stdout.strip()
    subprocess.run(['git', 'clone', '-q', '--shared', '--no-checkout', SOURCE, destination], check=True)
    subprocess.run(['git', '-C', destination, 'checkout', '-q', '--detach', head], check=True)
    tracked = subprocess.run(['git', '-C', SOURCE, 'ls-files', '-z'], capture_output=True,
                             check=True).stdout.decode().split('\0')
    for path in filter(None, tracked):
        here = os.path.join(SOURCE, path)
        if os.path.isfile(here) and not os.path.islink(here):
            shutil.copy2(here, os.path.join(destination, path))


def differences(a, b):
    """compare_release's lines for a and b; empty when they are identical."""
    out = io.StringIO()
    differ = compare_release.compare(a, b, out=out)
    return out.getvalue().strip() if differ else ''


def strip_signature(signed, unsigned, log):
    return quiet(['osslsigncode', 'remove-signature', '-in', signed, '-out', unsigned], log,
                 timeout=300) == 0


def changed_zip_time(source, destination, member):
    """A copy of the zip source in which member's time (in its local header
    and its central directory entry) is one day later."""
    data = bytearray(open(source, 'rb').read())
    with zipfile.ZipFile(source) as z:
        names = z.namelist()
        local = z.getinfo(member).header_offset
    central = -1
    for _ in range(names.index(member) + 1):
        central = data.index(b'PK\1\2', central + 1)
    for date_at in (local + 12, central + 14):  # the DOS date, after the time
        date = int.from_bytes(data[date_at:date_at + 2], 'little')
        data[date_at:date_at + 2] = (date + 1).to_bytes(2, 'little')
    open(destination, 'wb').write(bytes(data))


class ReproducibleSteps:
    def check_reproducible(self):
        again = os.path.join(self.work, 'again')
        source, build, dist = (os.path.join(again, name) for name in ('src-elsewhere', 'build', 'dist'))
        built_exe = os.path.join(self.build, 'VXRTUNE.exe')
        copy_source(source)
        env = dict(os.environ, VXRTUNE_WIN_BUILD=build, **ELSEWHERE)
        env.pop('SOURCE_DATE_EPOCH', None)

        def run(command, log):
            with open(self.log(log), 'ab') as out:
                return subprocess.run(command, env=env, stdin=subprocess.DEVNULL, stdout=out,
                                      stderr=subprocess.STDOUT, timeout=1800,
                                      preexec_fn=lambda: os.umask(ELSEWHERE_UMASK)).returncode

        code = run(['bash', os.path.join(source, 'tools', 'windows', 'build-windows.sh')], 'again-build.log')
        found = differences(built_exe, os.path.join(build, 'VXRTUNE.exe')) if code == 0 else ''
        self.check('VXRTUNE.exe built again (another path, time zone %s, umask %03o) is the same, byte '
                   'for byte' % (ELSEWHERE['TZ'], ELSEWHERE_UMASK), lambda: require(
                       code == 0 and not found, 'exit %s, log %s; %s' % (
                           code, self.log('again-build.log'), found)))
        if code != 0:
            return
        env['VXRTUNE_SIGN_CAFILE'] = os.path.join(self.cert, 'cert.pem')
        code = run(['bash', os.path.join(source, 'tools', 'release.sh'), '--no-build', '--out', dist,
                    '--signatures', os.path.join(self.dist, 'signatures')], 'again-release.log')
        found = differences(self.dist, dist) if code == 0 else ''
        self.check('that build packed with the release\'s signatures gives the release, file for file',
                   lambda: require(code == 0 and not found, 'exit %s, log %s; %s' % (
                       code, self.log('again-release.log'), found)))

        def unsigned_exe():
            unsigned = os.path.join(again, 'VXRTUNE-unsigned.exe')
            require(strip_signature(self.released_exe, unsigned, self.log('strip.log')),
                    'remove-signature failed')
            found = differences(built_exe, unsigned)
            require(not found, found)
        self.check('the released VXRTUNE.exe with its signature removed is the unsigned build\'s',
                   unsigned_exe)

        def unsigned_setup():
            unsigned = os.path.join(again, 'setup-unsigned.exe')
            require(strip_signature(self.setup, unsigned, self.log('strip.log')), 'remove-signature failed')
            with open(os.path.join(self.dist, 'signatures', 'SHA256SUMS')) as f:
                listed = dict(reversed(line.split()) for line in f)
            digest = hashlib.sha256(open(unsigned, 'rb').read()).hexdigest()
            name = os.path.basename(self.setup)
            require(listed.get(name) == digest,
                    '%s: %s, signatures/SHA256SUMS says %s' % (name, digest, listed.get(name)))
        self.check('the setup program with its signature removed has the digest signatures/SHA256SUMS '
                   'gives', unsigned_setup)

        # The comparison can fail, and says where.
        stamped = os.path.join(again, 'stamped', 'VXRTUNE.exe')
        os.makedirs(os.path.dirname(stamped))
        data = bytearray(open(built_exe, 'rb').read())
        at = data.index('FileVersion'.encode('utf-16-le'))
        data[at + 40] ^= 0x01  # within the value, as a build's time would be
        open(stamped, 'wb').write(bytes(data))
        said = differences(built_exe, stamped)
        self.check('a changed version record is found and named', lambda: require(
            'resource VERSION' in said, said or 'no difference found'))
        member = zipfile.ZipFile(self.portable).namelist()[-1]
        moved = os.path.join(again, 'moved', os.path.basename(self.portable))
        os.makedirs(os.path.dirname(moved))
        changed_zip_time(self.portable, moved, member)
        said_zip = differences(self.portable, moved)
        self.check('a zip member of another time is found and named', lambda: require(
            ('member %s: its time' % member) in said_zip, said_zip or 'no difference found'))
        shutil.rmtree(again, ignore_errors=True)
