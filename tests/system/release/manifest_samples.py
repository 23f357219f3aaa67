"""The release's package manifests (tools/release/package_manifests.py) on a
small stand-in release, held to the schemas' rules by the release checks'
own checker (tests/system/release/manifests.py), for versions that a careless
YAML writer would turn into numbers. The checker must also fail a tampered
copy. Exit 0 when all pass."""
import os
import subprocess
import sys
import tempfile
import zipfile

from ..paths import SOURCE
from . import manifests as package_manifests

GENERATOR = os.path.join(SOURCE, "tools", "release", "package_manifests.py")
PUBLISHER = "Vortrex Audio Systems Co., Ltd."
COPYRIGHT = "Copyright (C) 2026 %s All rights reserved." % PUBLISHER
# version, download address template
CASES = [("1.2.3", "https://downloads.example.invalid/vxrtune/{version}/{file}"),
         ("1.10", "https://example.invalid/{file}"),
         ("2.0.0", "HTTPS://example.invalid/releases/download/v{version}/{file}")]


def release(folder, version):
    os.makedirs(folder)
    setup = os.path.join(folder, "VXRTUNE-%s-setup.exe" % version)
    with open(setup, "wb") as f:
        f.write(os.urandom(4096))
    portable = os.path.join(folder, "VXRTUNE-%s-win32-portable.zip" % version)
    with zipfile.ZipFile(portable, "w") as z:
        z.writestr("VXRTUNE-%s-win32-portable/VXRTUNE.exe" % version, b"MZ" + os.urandom(512))
    return setup, portable


def main():
    failed = []

    def check(ok, what):
        print("%s %s" % ("PASS" if ok else "FAIL", what))
        if not ok:
            failed.append(what)
    with tempfile.TemporaryDirectory() as tmp:
        for n, (version, template) in enumerate(CASES):
            dist = os.path.join(tmp, str(n))
            setup, portable = release(dist, version)
            done = subprocess.run([sys.executable, GENERATOR, "--out", dist, "--version", version,
                                   "--setup", setup, "--portable", portable, "--url-template", template,
                                   "--publisher", PUBLISHER, "--copyright", COPYRIGHT],
                                  capture_output=True, text=True)
            check(done.returncode == 0, "%s: package_manifests.py writes the manifests %s" % (version, done.stderr))
            package_manifests.check_release(dist, lambda ok, what, v=version: check(ok, "%s: %s" % (v, what)))
        package_manifests.check_can_fail(os.path.join(tmp, "0"), check)
        done = subprocess.run([sys.executable, GENERATOR, "--out", tmp, "--version", "1.0.0", "--setup", setup,
                               "--portable", portable, "--url-template", "https://example.invalid/latest.zip",
                               "--publisher", PUBLISHER, "--copyright", COPYRIGHT], capture_output=True)
        check(done.returncode != 0, "an address template without {file} is refused")
    print("release_manifests: %d failed" % len(failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
