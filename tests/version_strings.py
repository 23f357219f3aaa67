"""The string table of the launcher's version record, shared by the checks
that read it back from a compiled .res and from a built executable."""

# Key and value in order; None: any non-empty text (the maker's notices).
EXPECTED = [
    ("CompanyName", None),
    ("FileDescription", "VXRTUNE Software"),
    ("FileVersion", "1.1.4.0"),
    ("ProductVersion", "1.1.4.0"),
    ("LegalCopyright", None),
    ("LegalTrademarks", None),
    ("OriginalFilename", "VXRTUNE.exe"),
    ("ProductName", "VXRTUNE"),
    ("InternalName", "VXRTUNE.exe"),
]


def check_strings(pairs, check):
    """Checks (key, value) pairs read from the record with check(ok, what)."""
    for k, v in pairs:
        print("INFO   %s = %r" % (k, v))
    check([k for k, _ in pairs] == [k for k, _ in EXPECTED],
          "string keys in order (%r)" % [k for k, _ in pairs])
    got = dict(pairs)
    for k, v in EXPECTED:
        if v is None:
            check(bool(got.get(k, "").strip()), "%s present and not empty (%r)" % (k, got.get(k)))
        else:
            check(got.get(k) == v, "%s = %r (%r)" % (k, v, got.get(k)))
