#!/usr/bin/env python3
"""Prints strings of an executable's version record, one per line, in the
order asked: version_record.py EXE KEY...  (e.g. CompanyName LegalCopyright).
The release takes the maker's name and notices from here, so the installer
and the read-me say what resources/VXRTUNE.rc says."""
import sys

import pefile


def strings(path):
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    found = {}
    for info in getattr(pe, "FileInfo", []):
        for block in info:
            for table in getattr(block, "StringTable", []):
                for k, v in table.entries.items():
                    found[k.decode("utf-8", "replace")] = v.decode("utf-8", "replace")
    return found


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    record = strings(argv[1])
    missing = [k for k in argv[2:] if not record.get(k, "").strip()]
    if missing:
        sys.exit("version_record.py: %s has no %s in its version record" % (argv[1], ", ".join(missing)))
    for key in argv[2:]:
        print(record[key])


if __name__ == "__main__":
    main(sys.argv)
