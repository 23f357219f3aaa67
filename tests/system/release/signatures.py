"""Checks the list of the bundled tools' signatures that the release prints
and writes into its README (tools/release/tool_signatures.py):

  * in the release made from the build: each bundled tool is listed in
    README.txt, "signed by" when it carries a signature, else "NOT SIGNED"
    with a warning naming Smart App Control in the release's output;
  * on the same six files with the first one signed by the checks' test
    certificate: the list names that certificate's subject for it, and
    warns for the five others and for no other.

check_release(build, readme, release_log, p12, passfile, work, check)
reports each finding to check(ok, what).
"""
import os
import shutil
import subprocess

import pefile

from tools.release import tool_signatures


def has_signature(path):
    pe = pefile.PE(path, fast_load=True)
    entry = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_SECURITY"]]
    pe.close()
    return entry.Size > 0


def line_of(lines, name):
    found = [line for line in lines if line.strip().startswith(name + " ")]
    return found[0] if found else ""


def check_release(build, readme, release_log, p12, passfile, work, check):
    tools = tool_signatures.bundled_tools(build)
    readme_lines = readme.replace("\r", "").split("\n")
    log = open(release_log, errors="replace").read()
    for name, path in tools:
        line = line_of(readme_lines, name)
        if has_signature(path):
            check("signed by " in line, "README.txt: %s is listed as signed (%r)" % (name, line.strip()))
        else:
            check(line.endswith("NOT SIGNED"), "README.txt: %s is listed as not signed (%r)" % (name, line.strip()))
            check(("WARNING: %s is not signed: on Windows 11 with Smart App Control" % name) in log,
                  "the release warns that %s is not signed (Smart App Control)" % name)
    check(("Smart App Control" in readme) == any(not has_signature(p) for _n, p in tools),
          "README.txt explains Smart App Control exactly when a tool is unsigned")

    # One tool signed by the test certificate, the others not.
    folder = os.path.join(work, "tool-signatures")
    os.makedirs(folder, exist_ok=True)
    copies = []
    for n, (name, path) in enumerate(tools):
        copy = os.path.join(folder, name)
        if n == 0:
            subprocess.run(["osslsigncode", "sign", "-pkcs12", p12, "-readpass", passfile, "-h", "sha256",
                            "-in", path, "-out", copy], check=True, capture_output=True, timeout=120)
        else:
            shutil.copy(path, copy)
        copies.append((name, copy))
    lines, warnings = tool_signatures.listing(copies)
    print("INFO tool signatures, the first signed by the test certificate:\n%s" % "\n".join(lines))
    first = copies[0][0]
    check(line_of(lines, first).endswith("signed by /CN=VXRTUNE release checks"),
          "a tool signed by the test certificate is listed as signed by it (%r)" % line_of(lines, first).strip())
    for name, _copy in copies[1:]:
        check(line_of(lines, name).endswith("NOT SIGNED"), "beside it, %s is listed as not signed" % name)
    check(sorted(w.split()[1] for w in warnings) == sorted(n for n, _c in copies[1:])
          and all("Smart App Control" in w for w in warnings),
          "the warnings name Smart App Control for the %d unsigned tools and no other (%d warnings)"
          % (len(copies) - 1, len(warnings)))
