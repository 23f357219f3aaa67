#!/usr/bin/env python3
"""Writes THIRD-PARTY-NOTICES.txt for VXRTUNE.exe from the texts shipped in
the toolkit's source tree: Qt's own licence (LGPL 3 with the GPL 3 it builds
on), then every entry named in third-party.list, found by its Id in the
tree's qt_attribution.json files, with its copyright lines and the full text
of its licence file; last the MinGW-w64 runtime that the compiler links in
statically (its Debian copyright file).

    notices.py QT_SOURCE_TREE LIST_FILE OUTPUT [MINGW_COPYRIGHT_FILE]

Prints one line per notice included ("notice: <name>"); fails when an Id is
not found or its licence file is missing, so nothing is left out silently.
"""
import json
import os
import sys

RULE = "=" * 78


def attributions(qt_src):
    """Every attribution entry of the tree, keyed by Id, with its folder."""
    found = {}
    for root, _dirs, files in os.walk(os.path.join(qt_src, "src")):
        if "qt_attribution.json" not in files:
            continue
        with open(os.path.join(root, "qt_attribution.json"), encoding="utf-8") as f:
            data = json.loads(f.read(), strict=False)  # Qt's files hold raw newlines
        for entry in data if isinstance(data, list) else [data]:
            found[entry["Id"]] = (root, entry)
    return found


def read_text(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read().rstrip() + "\n"


def section(out, title, body):
    out.write("\n%s\n%s\n%s\n\n%s" % (RULE, title, RULE, body))


def main(argv):
    if len(argv) not in (4, 5):
        sys.exit(__doc__)
    qt_src, list_file, output = argv[1:4]
    mingw = argv[4] if len(argv) == 5 else None
    ids = [line.strip() for line in open(list_file, encoding="utf-8")
           if line.strip() and not line.lstrip().startswith("#")]
    known = attributions(qt_src)
    missing = [i for i in ids if i not in known]
    if missing:
        sys.exit("notices.py: no qt_attribution.json entry for %s in %s" % (", ".join(missing), qt_src))

    version = os.path.basename(os.path.normpath(qt_src)).split("-")[-1]
    with open(output, "w", encoding="utf-8", newline="\r\n") as out:
        out.write("VXRTUNE.exe: notices of the third-party software linked into it\n\n"
                  "VXRTUNE.exe contains the Qt toolkit %s (modules Core, Gui and Widgets,\n"
                  "the Windows platform plug-in and the ICO image reader), linked statically\n"
                  "under the GNU Lesser General Public License version 3, and the third-party\n"
                  "code that Qt bundles, listed below with their licences. The object files\n"
                  "of VXRTUNE and the command that links them against a Qt of your choice are\n"
                  "in VXRTUNE-<version>-win32-relink.zip, published with every release.\n" % version)
        section(out, "Qt %s: GNU Lesser General Public License version 3" % version,
                read_text(os.path.join(qt_src, "LICENSE.LGPL3")))
        print("notice: Qt %s (LGPL 3)" % version)
        section(out, "Qt %s: GNU General Public License version 3 (the LGPL 3 builds on it)" % version,
                read_text(os.path.join(qt_src, "LICENSE.GPL3")))
        for ident in ids:
            root, entry = known[ident]
            head = "%s%s\n" % (entry.get("Name", ident),
                               " %s" % entry["Version"] if entry.get("Version") else "")
            body = "Used in: %s\nLicence: %s\n" % (" ".join(entry.get("QtUsage", "").split()),
                                                  entry.get("License", "?"))
            if entry.get("Copyright"):
                body += "\n" + entry["Copyright"].strip() + "\n"
            if entry.get("LicenseFile"):
                path = os.path.normpath(os.path.join(root, entry["LicenseFile"]))
                if not os.path.isfile(path):
                    sys.exit("notices.py: licence file of %s missing: %s" % (ident, path))
                body += "\n" + read_text(path)
            section(out, head.strip(), body)
            print("notice: %s (%s)" % (entry.get("Name", ident), entry.get("License", "?")))
        if mingw:
            section(out, "MinGW-w64 runtime (start-up code and winpthreads, linked statically)",
                    read_text(mingw))
            print("notice: MinGW-w64 runtime")


if __name__ == "__main__":
    main(sys.argv)
