"""The string table of the launcher's version record, shared by the checks
that read it back from a compiled .res and from a built executable."""

import os
import re

from ..paths import SOURCE

MAKER_HEADER = os.path.join(SOURCE, "src", "core", "app", "maker.h")


def maker_strings(path=MAKER_HEADER):
    """The maker's macros of maker.h, expanded as the preprocessor does:
    string literals and earlier macros, joined."""
    macros = {}
    for m in re.finditer(r'^#define\s+(\w+)\s+(.*)$', open(path, encoding="ascii").read(), re.M):
        parts = re.findall(r'"((?:[^"\\]|\\.)*)"|(\w+)', m.group(2))
        macros[m.group(1)] = "".join(lit if lit or not name else macros[name] for lit, name in parts)
    return macros


MAKER = maker_strings()


def expected(version):
    """Key and value in order, for the build's version (all four numbers, from
    its vxrtune_facts.json): the maker's notices come from the same header as
    the About dialog's notice."""
    return [
        ("CompanyName", MAKER["VXRTUNE_MAKER"]),
        ("FileDescription", "VXRTUNE Software"),
        ("FileVersion", version),
        ("ProductVersion", version),
        ("LegalCopyright", MAKER["VXRTUNE_COPYRIGHT"]),
        ("LegalTrademarks", MAKER["VXRTUNE_TRADEMARK"]),
        ("OriginalFilename", "VXRTUNE.exe"),
        ("ProductName", "VXRTUNE"),
        ("InternalName", "VXRTUNE.exe"),
    ]


def check_numbers(file_version, product_version, version, check):
    """Checks the fixed part's FILEVERSION and PRODUCTVERSION, each a tuple
    of four numbers, against the build's version."""
    numbers = tuple(int(n) for n in version.split("."))
    for what, got in (("FILEVERSION", file_version), ("PRODUCTVERSION", product_version)):
        check(got == numbers, "%s %s (%s)" % (what, ",".join(map(str, numbers)), ",".join(map(str, got))))


def check_strings(pairs, check, version):
    """Checks (key, value) pairs read from the record with check(ok, what)."""
    for k, v in pairs:
        print("INFO   %s = %r" % (k, v))
    wanted = expected(version)
    check([k for k, _ in pairs] == [k for k, _ in wanted],
          "string keys in order (%r)" % [k for k, _ in pairs])
    got = dict(pairs)
    for k, v in wanted:
        if v is None:
            check(bool(got.get(k, "").strip()), "%s present and not empty (%r)" % (k, got.get(k)))
        else:
            check(got.get(k) == v, "%s = %r (%r)" % (k, v, got.get(k)))
