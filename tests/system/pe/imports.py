"""Windows 7 is the oldest system VXRTUNE runs on. A program that imports
a function Windows 7 lacks does not start there at all ("entry point not
found"), and a newer mingw-w64 runtime or a header default newer than
_WIN32_WINNT=0x0601 can bring one in unnoticed. This reads the import
tables (ordinary and delay-loaded) of a Windows executable and checks:

  - the machine: 32-bit i386 (0x14C) unless told otherwise;
  - no DLL that Windows 7 lacks: api-ms-win-* (the API sets and the
    universal CRT's forwarders), ucrtbase (Windows 10, on 7 only with an
    update), shcore (Windows 8.1);
  - none of the functions in WIN7_MISSING, each with the Windows version
    that added it.

    check_imports(path, check, machine=0x14C)   # check(ok, what), three findings
    python3 -m tests.system.pe.imports [--machine 0x8664] FILE...  # PASS/FAIL lines, exit 1 on a failure
    python3 -m tests.system.pe.imports --probe                     # the check rejects a program built for Windows 8

probe() builds a tiny program that calls GetSystemTimePreciseAsFileTime with
the mingw cross compiler and _WIN32_WINNT=0x0602, and shows that
check_imports refuses it, naming the function and "Windows 8".
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

from .resources import read_pe

MACHINES = {0x14C: '32-bit (i386)', 0x8664: '64-bit (x86-64)', 0xAA64: '64-bit (ARM64)'}

# Functions a Windows 7 (SP1) system does not export, with the version that
# added each. Only what is documented so; matched by name whatever DLL or
# API set the import names.
WIN7_MISSING = {
    # kernel32 / KernelBase
    'GetSystemTimePreciseAsFileTime': 'Windows 8',
    'CreateFile2': 'Windows 8',
    'CopyFile2': 'Windows 8',
    'GetCurrentThreadStackLimits': 'Windows 8',
    'PrefetchVirtualMemory': 'Windows 8',
    'GetOverlappedResultEx': 'Windows 8',
    'WaitOnAddress': 'Windows 8',
    'WakeByAddressSingle': 'Windows 8',
    'WakeByAddressAll': 'Windows 8',
    'InitializeSynchronizationBarrier': 'Windows 8',
    'EnterSynchronizationBarrier': 'Windows 8',
    'DeleteSynchronizationBarrier': 'Windows 8',
    'GetProcessMitigationPolicy': 'Windows 8',
    'SetProcessMitigationPolicy': 'Windows 8',
    'GetThreadInformation': 'Windows 8',
    'SetThreadInformation': 'Windows 8',
    'GetProcessInformation': 'Windows 8',
    'SetProcessInformation': 'Windows 8',
    'GetFirmwareType': 'Windows 8',
    'GetCurrentPackageId': 'Windows 8',
    'GetCurrentPackageFullName': 'Windows 8',
    'GetPackageFullName': 'Windows 8',
    # On Windows 7 these three exist only with update KB2533623 installed:
    # an unpatched system refuses the program.
    'SetDefaultDllDirectories': 'Windows 8 (Windows 7 only with KB2533623)',
    'AddDllDirectory': 'Windows 8 (Windows 7 only with KB2533623)',
    'RemoveDllDirectory': 'Windows 8 (Windows 7 only with KB2533623)',
    'QueryInterruptTime': 'Windows 10',
    'QueryInterruptTimePrecise': 'Windows 10',
    'QueryUnbiasedInterruptTimePrecise': 'Windows 10',
    'SetThreadDescription': 'Windows 10 1607',
    'GetThreadDescription': 'Windows 10 1607',
    'VirtualAlloc2': 'Windows 10 1803',
    'MapViewOfFile3': 'Windows 10 1803',
    'GetTempPath2W': 'Windows 11',
    'GetTempPath2A': 'Windows 11',
    # user32: pointer input, rotation, per-monitor dpi
    'EnableMouseInPointer': 'Windows 8',
    'GetPointerType': 'Windows 8',
    'GetPointerInfo': 'Windows 8',
    'GetPointerTouchInfo': 'Windows 8',
    'GetPointerPenInfo': 'Windows 8',
    'GetPointerFrameTouchInfo': 'Windows 8',
    'GetPointerDeviceRects': 'Windows 8',
    'SkipPointerFrameMessages': 'Windows 8',
    'GetDisplayAutoRotationPreferences': 'Windows 8',
    'SetDisplayAutoRotationPreferences': 'Windows 8',
    'LogicalToPhysicalPointForPerMonitorDPI': 'Windows 8.1',
    'PhysicalToLogicalPointForPerMonitorDPI': 'Windows 8.1',
    'GetDpiForWindow': 'Windows 10 1607',
    'GetDpiForSystem': 'Windows 10 1607',
    'GetSystemMetricsForDpi': 'Windows 10 1607',
    'AdjustWindowRectExForDpi': 'Windows 10 1607',
    'SystemParametersInfoForDpi': 'Windows 10 1607',
    'EnableNonClientDpiScaling': 'Windows 10 1607',
    'GetThreadDpiAwarenessContext': 'Windows 10 1607',
    'SetThreadDpiAwarenessContext': 'Windows 10 1607',
    'GetWindowDpiAwarenessContext': 'Windows 10 1607',
    'GetAwarenessFromDpiAwarenessContext': 'Windows 10 1607',
    'AreDpiAwarenessContextsEqual': 'Windows 10 1607',
    'SetProcessDpiAwarenessContext': 'Windows 10 1703',
    # shcore (the DLL itself is refused too)
    'GetDpiForMonitor': 'Windows 8.1',
    'SetProcessDpiAwareness': 'Windows 8.1',
    'GetProcessDpiAwareness': 'Windows 8.1',
    'GetScaleFactorForMonitor': 'Windows 8.1',
}


def missing_dll(dll):
    """Why Windows 7 lacks this DLL, or None."""
    name = dll.lower()
    if name.startswith('api-ms-win-'):
        return 'an API set DLL (Windows 8 and later; the CRT ones need the universal CRT)'
    if name == 'ucrtbase.dll':
        return 'the universal CRT (Windows 10; Windows 7 only with an update)'
    if name == 'shcore.dll':
        return 'Windows 8.1'
    return None


def imports(pe):
    """(dll, function name or #ordinal) of every import, delay-loaded included."""
    found = []
    for attr in ('DIRECTORY_ENTRY_IMPORT', 'DIRECTORY_ENTRY_DELAY_IMPORT'):
        for entry in getattr(pe, attr, []):
            dll = entry.dll.decode('ascii', 'replace')
            for imp in entry.imports:
                name = imp.name.decode('ascii', 'replace') if imp.name else '#%d' % imp.ordinal
                found.append((dll, name))
    return found


def check_imports(path, check, machine=0x14C):
    label = os.path.basename(path)
    try:
        pe = read_pe(path, ['IMAGE_DIRECTORY_ENTRY_IMPORT', 'IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT'])
    except Exception as exc:  # pefile's own error for a file that is no PE
        check(False, '%s: a Windows executable (%s)' % (label, exc))
        return
    got = pe.FILE_HEADER.Machine
    check(got == machine, '%s: %s executable (machine 0x%X)'
          % (label, MACHINES.get(machine, '0x%X' % machine), got))
    table = imports(pe)
    dlls = sorted({dll for dll, _ in table}, key=str.lower)
    bad_dlls = ['%s (%s)' % (dll, missing_dll(dll)) for dll in dlls if missing_dll(dll)]
    check(not bad_dlls, '%s: imports no DLL Windows 7 lacks%s'
          % (label, ': ' + '; '.join(bad_dlls) if bad_dlls else ' (%d DLLs)' % len(dlls)))
    bad = ['%s from %s (%s)' % (name, dll, WIN7_MISSING[name])
           for dll, name in table if name in WIN7_MISSING]
    check(not bad, '%s: imports no function Windows 7 lacks%s'
          % (label, ': ' + '; '.join(bad) if bad else ' (%d imports)' % len(table)))


PROBE_SOURCE = r'''
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR line, int show)
{
    FILETIME now;
    (void)instance; (void)previous; (void)line; (void)show;
    GetSystemTimePreciseAsFileTime(&now);
    return (int)(now.dwLowDateTime & 1u);
}
'''


def probe(check, compiler=None):
    """Builds a program for Windows 8 that imports
    GetSystemTimePreciseAsFileTime and shows check_imports refusing it."""
    # The build's own cross compiler (cmake/toolchain-mingw32-i686.cmake
    # takes the posix one first).
    compiler = compiler or next((c for c in ('i686-w64-mingw32-gcc-posix', 'i686-w64-mingw32-gcc')
                                 if shutil.which(c)), 'i686-w64-mingw32-gcc')
    with tempfile.TemporaryDirectory(prefix='vxr-imports-') as work:
        source = os.path.join(work, 'precise.c')
        exe = os.path.join(work, 'precise.exe')
        with open(source, 'w') as f:
            f.write(PROBE_SOURCE)
        try:
            built = subprocess.run([compiler, '-D_WIN32_WINNT=0x0602', '-mwindows', '-o', exe,
                                    source], capture_output=True, text=True, timeout=120)
        except (OSError, subprocess.TimeoutExpired) as exc:
            check(False, 'the import check refuses a program built for Windows 8 (%s)' % exc)
            return
        if built.returncode != 0:
            check(False, 'the import check refuses a program built for Windows 8 (%s failed: %s)'
                  % (compiler, built.stderr.strip()[-300:]))
            return
        findings = []
        check_imports(exe, lambda ok, what: findings.append((ok, what)))
    refused = [what for ok, what in findings if not ok]
    named = [what for what in refused
             if 'GetSystemTimePreciseAsFileTime' in what and 'Windows 8' in what]
    check(len(refused) == 1 and len(named) == 1,
          'the import check refuses a program built for Windows 8, naming '
          'GetSystemTimePreciseAsFileTime and Windows 8 (%s)' % ('; '.join(refused) or 'accepted'))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('files', nargs='*')
    parser.add_argument('--machine', default='0x14c', help='the machine every file must be')
    parser.add_argument('--probe', action='store_true',
                        help='also show that a program built for Windows 8 is refused')
    args = parser.parse_args()
    failures = []

    def check(ok, what):
        print(('PASS ' if ok else 'FAIL ') + what, flush=True)
        if not ok:
            failures.append(what)

    if not args.files and not args.probe:
        parser.error('name at least one file, or --probe')
    for path in args.files:
        check_imports(path, check, int(args.machine, 0))
    if args.probe:
        probe(check)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
