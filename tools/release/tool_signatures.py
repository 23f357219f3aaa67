#!/usr/bin/env python3
"""Says, for each tool the launcher bundles, whether it carries an
Authenticode signature and whose; warns for each one that does not.

    tool_signatures.py BUILD_DIR
    tool_signatures.py --folder BUILD_DIR   prints the folder of those tools
                                            (the setup installs them for all users)

The tools are those the build bundled: the folder VXRTUNE_TOOLS_DIR of the
build's CMakeCache.txt, or the staged demo tools (resources/exe) when it is
empty; each file's MD5 must be the one compiled into the bundle
(resources/bundledigests_generated.cpp), so the list is about the files the
released executable carries. Prints the list (the release's README takes it
as it is) on stdout and one warning per unsigned tool on stderr.
"""
import hashlib
import os
import re
import subprocess
import sys
import textwrap

import pefile

# What an unsigned tool means for the user: the launcher's own signature does
# not cover the programs it starts.
UNSIGNED = ("on Windows 11 with Smart App Control on, Windows blocks an unsigned program when it "
            "starts, whatever the launcher's own signature")


def signer(path):
    """None when the file carries no Authenticode signature (an empty
    security directory), else the subject of its signer's certificate (or
    "unreadable signature" when osslsigncode cannot read it)."""
    pe = pefile.PE(path, fast_load=True)
    security = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_SECURITY"]]
    pe.close()
    if security.VirtualAddress == 0 or security.Size == 0:
        return None
    # verify fails for a certificate this machine does not trust, but still
    # prints whose it is: the signer's block comes first.
    out = subprocess.run(["osslsigncode", "verify", "-in", path], capture_output=True, text=True,
                         timeout=120).stdout
    part = out.split("Signer's certificate:", 1)
    found = re.search(r"^\s*Subject:\s*(.+?)\s*$", part[1], re.M) if len(part) == 2 else None
    return found.group(1) if found else "unreadable signature"


def listing(tools):
    """tools: (file name, path) pairs. The README's lines (one a tool, then
    what an unsigned one means, when there is one) and the warnings."""
    lines, warnings = [], []
    width = max(len(name) for name, _path in tools)
    for name, path in tools:
        who = signer(path)
        if who is None:
            lines.append("  %-*s  NOT SIGNED" % (width, name))
            warnings.append("WARNING: %s is not signed: %s" % (name, UNSIGNED))
        else:
            lines.append("  %-*s  signed by %s" % (width, name, who))
    if warnings:
        lines += [""] + textwrap.wrap("A tool that is not signed: %s. Where Smart App Control is on, "
                                      "ask the maker for a signed tool." % UNSIGNED, 76)
    return lines, warnings


def bundled_tools(build):
    """(file name, path) of each bundled tool, in the bundle's order; exits
    when a file is not the one the bundle was built from."""
    supplied = ""
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8", errors="replace") as f:
        for line in f:
            if line.startswith("VXRTUNE_TOOLS_DIR:"):
                supplied = line.split("=", 1)[1].strip()
    folder = supplied or os.path.join(build, "resources", "exe")
    with open(os.path.join(build, "resources", "bundledigests_generated.cpp"), encoding="utf-8") as f:
        digests = re.findall(r'\{":/exe/([^"]+)", "([0-9a-f]{32})"\}', f.read())
    if not digests:
        sys.exit("tool_signatures.py: no bundled tools listed in %s/resources" % build)
    tools = []
    for name, digest in digests:
        path = os.path.join(folder, name)
        if not os.path.isfile(path) or hashlib.md5(open(path, "rb").read()).hexdigest() != digest:
            sys.exit("tool_signatures.py: %s is not the %s bundled in the build (rebuild it)" % (path, name))
        tools.append((name, path))
    return tools


def main(argv):
    if len(argv) == 3 and argv[1] == "--folder":
        print(os.path.dirname(bundled_tools(argv[2])[0][1]))
        return
    if len(argv) != 2:
        sys.exit(__doc__)
    lines, warnings = listing(bundled_tools(argv[1]))
    print("\n".join(lines))
    for warning in warnings:
        print(warning, file=sys.stderr)


if __name__ == "__main__":
    main(sys.argv)
