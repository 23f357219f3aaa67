"""resources/checkpe.cmake, the Windows build's guard on bundled tools, run
in CMake's script mode on small files written here: an i386 PE passes; a
64-bit PE, a file without an MZ header and one whose PE header is cut off
are refused, with a message that names the file and says what it is.

Usage: python3 -m tests.system.pe.bundled CMAKE CHECKPE_CMAKE
Prints one line per case ("PASS ..." / "FAIL ...") and exits 1 on a failure.
"""
import os
import struct
import subprocess
import sys
import tempfile


def pe_file(machine, size=384):
    """A PE image's first bytes: DOS header pointing at 0x80, the PE
    signature, a COFF header for machine, an optional header's magic."""
    dos = bytearray(0x80)
    dos[0:2] = b'MZ'
    struct.pack_into('<I', dos, 0x3C, 0x80)
    magic = 0x20B if machine == 0x8664 else 0x10B
    coff = b'PE\0\0' + struct.pack('<HHIIIHH', machine, 3, 0, 0, 0, 0xE0 if magic == 0x10B else 0xF0,
                                   0x0102)
    data = bytes(dos) + coff + struct.pack('<H', magic)
    return data + bytes(size - len(data))


# name, contents, expected to pass, words the refusal must contain
CASES = [
    ('i386 tool.exe', pe_file(0x14C), True, []),
    ('x64 tool.exe', pe_file(0x8664), False, ['64-bit (x86-64)', 'machine 0x8664', '32-bit (i386)']),
    ('arm64.exe', pe_file(0xAA64), False, ['64-bit (ARM64)']),
    ('readme.exe', b'This is not a program.\n' * 10, False, ['not a Windows program', 'no MZ header']),
    ('cut.exe', pe_file(0x14C)[:0x82], False, ['not a Windows program', 'no PE header']),
    ('tiny.exe', b'MZ', False, ['no MZ header']),
]


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    cmake, script = argv[1], argv[2]
    failures = 0
    with tempfile.TemporaryDirectory(prefix='vxr-checkpe-') as work:
        for name, contents, passes, words in CASES:
            path = os.path.join(work, name)
            with open(path, 'wb') as f:
                f.write(contents)
            run = subprocess.run([cmake, '-DFILES=' + path, '-DMACHINES=14c', '-P', script],
                                 capture_output=True, text=True, timeout=60)
            # CMake wraps long messages: compare with the line breaks undone.
            message = ' '.join((run.stdout + run.stderr).split())
            if passes:
                ok = run.returncode == 0
                what = '%s accepted' % name
            else:
                missing = [w for w in [path] + words if w not in message]
                ok = run.returncode != 0 and not missing
                what = '%s refused, naming the file and saying %s' % (name, words)
                if not ok:
                    what += ' (exit %d, missing %s)' % (run.returncode, missing)
            print(('PASS ' if ok else 'FAIL ') + what)
            if not ok:
                print('  output: ' + message[:600])
                failures += 1
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
