"""Checks the release artefacts in a dist folder without running them:

  * one version: the names of the artefacts, the version record of the
    released VXRTUNE.exe, the About label compiled into it ("V" major "."
    minor patch) and the setup program's own version record agree;
  * SHA256SUMS lists the three artefacts with their digests; a signed
    release has signatures/ (each signature alone, the unsigned digests);
  * the portable zip holds exactly VXRTUNE.exe, README.txt, COPYRIGHT.txt,
    THIRD-PARTY-NOTICES.txt and the policy templates in one folder;
  * the Group Policy templates in dist/policies, the zip's the same bytes,
    pass the templates' checks (policies.py); the notices carry, word for word,
    the toolkit's licence (LGPL 3 and the GPL 3) and the licences of zlib,
    libpng, PCRE2 and HarfBuzz from the toolkit's source tree;
    COPYRIGHT.txt carries the maker's notice from the version record;
  * the relink zip holds the launcher's objects (the bundle's and the
    resource script's among them), its libraries and the link commands;
  * the setup program asks Windows for no administrator rights.

Each finding goes to check(ok, what).
"""
import hashlib
import os
import re
import zipfile

import pefile

from tests.system.release.policies import TEMPLATES, check_templates
from tools.release.version_record import strings as version_strings


def normalised(text):
    """Licence texts compared by their words: line ends and wrapping aside."""
    return " ".join(text.replace("\r", "").split())


def manifest(path):
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    for rtype in getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None).entries:
        if rtype.id == 24:  # RT_MANIFEST
            for name in rtype.directory.entries:
                for lang in name.directory.entries:
                    d = lang.data.struct
                    return pe.get_data(d.OffsetToData, d.Size).decode("utf-8", "replace")
    return ""


def check_release(dist, qt_src, work, check):
    """dist: the release's folder; qt_src: the toolkit's source tree; work:
    a folder for the unpacked executable."""
    names = sorted(os.listdir(dist))
    print("INFO dist: %s" % ", ".join("%s (%d bytes)" % (n, os.path.getsize(os.path.join(dist, n))) for n in names))
    m = re.match(r"VXRTUNE-(\d+)\.(\d+)\.(\d+)-setup\.exe$", next((n for n in names if n.endswith("-setup.exe")), ""))
    check(m is not None, "a setup program VXRTUNE-<x.y.z>-setup.exe")
    if m is None:
        return
    major, minor, patch = m.groups()
    version = "%s.%s.%s" % (major, minor, patch)
    expected = ["SHA256SUMS", "VXRTUNE-%s-setup.exe" % version,
                "VXRTUNE-%s-win32-portable.zip" % version, "VXRTUNE-%s-win32-relink.zip" % version]
    # Beside them the package managers' manifests (package_manifests.py checks
    # them) and, signed, the signatures alone.
    signed = "signatures" in names
    check(names == sorted(expected + ["policies", "scoop", "winget"] + ["signatures"] * signed),
          "exactly the four artefacts of %s, the policy templates and the manifests' folders (%s)"
          % (version, names))
    if signed:
        signatures = sorted(os.listdir(os.path.join(dist, "signatures")))
        check(signatures == sorted(["SHA256SUMS", "VXRTUNE.exe.sig", "uninstall.exe.sig",
                                    "VXRTUNE-%s-setup.exe.sig" % version]),
              "signatures/ holds the signatures of VXRTUNE.exe, the uninstaller and the setup "
              "program, and their unsigned digests (%s)" % signatures)
    check_templates(os.path.join(dist, "policies"), check)

    # SHA256SUMS
    sums = {}
    for line in open(os.path.join(dist, "SHA256SUMS"), encoding="ascii"):
        digest, name = line.split(None, 1)
        sums[name.strip().lstrip("*")] = digest
    check(sorted(sums) == sorted(expected[1:]), "SHA256SUMS lists the three files (%s)" % sorted(sums))
    for name, digest in sorted(sums.items()):
        path = os.path.join(dist, name)
        if os.path.exists(path):
            actual = hashlib.sha256(open(path, "rb").read()).hexdigest()
            check(actual == digest, "SHA256SUMS digest of %s" % name)

    # The portable zip and the version inside it.
    top = "VXRTUNE-%s-win32-portable/" % version
    with zipfile.ZipFile(os.path.join(dist, expected[2])) as z:
        members = sorted(i.filename for i in z.infolist() if not i.is_dir())
        templates = ["policies/" + t for t in TEMPLATES]
        check(members == sorted(top + f for f in ["VXRTUNE.exe", "README.txt", "COPYRIGHT.txt",
                                                  "THIRD-PARTY-NOTICES.txt"] + templates),
              "portable zip: VXRTUNE.exe, README.txt, COPYRIGHT.txt, THIRD-PARTY-NOTICES.txt, "
              "policies/ in %s (%s)" % (top, members))
        for t in templates:
            if top + t in members:
                check(z.read(top + t) == open(os.path.join(dist, t), "rb").read(),
                      "the portable zip's %s is dist's" % t)
        exe = z.read(top + "VXRTUNE.exe")
        notices = z.read(top + "THIRD-PARTY-NOTICES.txt").decode("utf-8")
        copyright_txt = z.read(top + "COPYRIGHT.txt").decode("utf-8")
        readme = z.read(top + "README.txt").decode("utf-8")
    tmp_exe = os.path.join(work, "released-VXRTUNE.exe")
    open(tmp_exe, "wb").write(exe)
    record = version_strings(tmp_exe)
    record_version = "%s.0" % version
    check(record.get("FileVersion") == record_version and record.get("ProductVersion") == record_version,
          "version record of the released VXRTUNE.exe is %s (%s / %s)"
          % (record_version, record.get("FileVersion"), record.get("ProductVersion")))
    fixed = pefile.PE(data=exe, fast_load=True)
    fixed.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    ffi = fixed.VS_FIXEDFILEINFO[0]
    numbers = (ffi.FileVersionMS >> 16, ffi.FileVersionMS & 0xFFFF, ffi.FileVersionLS >> 16, ffi.FileVersionLS & 0xFFFF)
    check(numbers == (int(major), int(minor), int(patch), 0),
          "FILEVERSION %s,0 (%s)" % (version.replace(".", ","), numbers))
    label = "V%s.%s%s" % (major, minor, patch)
    check(exe.count(label.encode("utf-16-le")) >= 1, "the About label %s is compiled into VXRTUNE.exe" % label)
    check(("VXRTUNE %s" % version) in readme and expected[3] in readme,
          "README.txt names the version and the relink archive")
    setup_record = version_strings(os.path.join(dist, expected[1]))
    check(setup_record.get("ProductVersion") == record_version,
          "the setup program's version record says %s (%s)" % (record_version, setup_record.get("ProductVersion")))
    check(record.get("CompanyName") and setup_record.get("CompanyName") == record["CompanyName"],
          "the setup program names the maker of the version record (%r)" % setup_record.get("CompanyName"))
    check(bool(record.get("LegalCopyright")) and record["LegalCopyright"] in copyright_txt,
          "COPYRIGHT.txt carries the maker's notice (%r)" % record.get("LegalCopyright"))

    # Notices: the texts of the toolkit's source tree, word for word.
    body = normalised(notices)
    for title, rel in [("Qt: LGPL 3", "LICENSE.LGPL3"), ("Qt: GPL 3", "LICENSE.GPL3"),
                       ("zlib", "src/3rdparty/zlib/LICENSE"), ("libpng", "src/3rdparty/libpng/LICENSE"),
                       ("PCRE2", "src/3rdparty/pcre2/LICENCE"), ("HarfBuzz", "src/3rdparty/harfbuzz-ng/COPYING")]:
        text = normalised(open(os.path.join(qt_src, rel), encoding="utf-8", errors="replace").read())
        check(text in body, "notices carry the licence of %s (%s, %d bytes)" % (title, rel, len(text)))
    sections = re.findall(r"^={78}\r?\n(.+?)\r?\n={78}", notices, re.M)
    print("INFO notices: %d sections: %s" % (len(sections), "; ".join(sections)))

    # The relink kit.
    kit = "VXRTUNE-%s-win32-relink/" % version
    with zipfile.ZipFile(os.path.join(dist, expected[3])) as z:
        members = set(i.filename for i in z.infolist() if not i.is_dir())
    for need in ("obj/qrc_vxrtune.obj", "obj/VXRTUNE.rc.obj", "obj/main.cpp.obj", "obj/staticplugins.cpp.obj",
                 "lib/libvxrtune_core.a", "CMakeLists.txt", "relink.sh", "relink.bat",
                 "toolchain-mingw32-i686.cmake", "RELINK.txt", "THIRD-PARTY-NOTICES.txt"):
        check(kit + need in members, "relink zip holds %s" % need)

    text = manifest(os.path.join(dist, expected[1]))
    check(re.search(r'requestedExecutionLevel\s+level="asInvoker"', text) is not None,
          "the setup program's manifest asks for no administrator rights (asInvoker)")
    print("INFO version %s, label %s" % (version, label))
