#!/usr/bin/env python3
"""Pads a Windows program to a multiple of 8 bytes and writes its PE
checksum, as Authenticode signing does before it adds a signature: so the
signature, removed again (osslsigncode remove-signature), leaves exactly
the file that was signed, and a release carries the same unsigned program
whether it is signed or not. makensis runs it on the setup program and the
uninstaller it writes.

    pe_settle.py FILE
"""
import sys

import pefile


def settle(path):
    with open(path, 'rb') as f:
        data = f.read()
    data += b'\0' * (-len(data) % 8)
    pe = pefile.PE(data=data, fast_load=True)
    pe.OPTIONAL_HEADER.CheckSum = pe.generate_checksum()
    settled = pe.write()
    pe.close()
    with open(path, 'wb') as f:
        f.write(settled)


if __name__ == '__main__':
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    settle(sys.argv[1])
