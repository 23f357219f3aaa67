#!/usr/bin/env python3
"""Writes the package managers' manifests of a release:

  winget/<Id>.yaml, <Id>.installer.yaml, <Id>.locale.en-US.yaml
      winget's multi-file manifest of the setup program (nullsoft, silent
      with /S, the product code of its uninstall entry): one installer per
      user, one for all users (/AllUsers, with administrator rights)
  scoop/<product>.json
      a Scoop manifest of the portable zip

    package_manifests.py --out DIR --version V --setup FILE --portable FILE
                         --url-template T --publisher P --copyright C

The download address of an artefact is the template with {version} and
{file} (its file name) filled in. Hashes are the artefacts' own SHA-256; the
product, its uninstall key and the setup's exit codes for "a program of ours
runs" and "installed for all users already" come from vxrtune.nsi, the
short description from README.txt.in.
Standard library only: the YAML is plain key: value text.
"""
import argparse
import hashlib
import json
import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))
MANIFEST_VERSION = "1.12.0"  # winget's manifest schema
LOCALE = "en-US"
# The copyright notice reserves all rights; the toolkit's licences are in
# THIRD-PARTY-NOTICES.txt.
LICENSE = "Proprietary"


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def installer_facts(nsi):
    """The product's name, the uninstall entry's key name (winget's
    ProductCode) and the exit codes of a setup that found our programs
    running and of one for the current user that found the product
    installed for all users, as vxrtune.nsi defines them."""
    text = open(nsi, encoding="utf-8").read()
    defines = dict(re.findall(r'^!define\s+(\w+)\s+"?([^"\n]*?)"?\s*$', text, re.M))
    product = defines["PRODUCT"]
    key = defines["UNINST_KEY"].replace("${PRODUCT}", product)
    return product, key.rsplit("\\", 1)[1], int(defines["EXIT_RUNNING"]), int(defines["EXIT_ALL_USERS"])


def short_description(readme_in):
    """The read-me's first sentence."""
    text = open(readme_in, encoding="utf-8").read()
    paragraph = text.split("\n\n")[1]
    return " ".join(paragraph.split()).split(". ")[0].rstrip(".") + "."


def package_identifier(publisher, product):
    """<maker>.<product>, the maker as the first word of its name."""
    maker = re.sub(r"[^A-Za-z0-9]", "", publisher.split()[0])
    return "%s.%s" % (maker, product)


def scalar(value):
    """Plain when YAML reads it back as that string, else single-quoted (a
    plain 1.10 would be the number 1.1, a plain "no" false)."""
    if isinstance(value, int):
        return str(value)
    if (re.fullmatch(r"[A-Za-z][A-Za-z0-9 ._+()-]*", value) and not value.endswith(" ")
            and value.lower() not in ("yes", "no", "true", "false", "null", "on", "off")):
        return value
    return "'%s'" % value.replace("'", "''")


def yaml(items, indent=0):
    """items: (key, value) pairs; a value is a scalar, a list of scalars, a
    list of pair lists (a list of mappings) or a pair list (a mapping)."""
    pad = " " * indent
    out = []
    for key, value in items:
        if isinstance(value, list) and value and isinstance(value[0], tuple):
            out.append("%s%s:" % (pad, key))
            out += yaml(value, indent + 2)
        elif isinstance(value, list):
            out.append("%s%s:" % (pad, key))
            for item in value:
                if isinstance(item, list):
                    lines = yaml(item, indent + 2)
                    out.append(pad + "- " + lines[0][indent + 2:])
                    out += lines[1:]
                else:
                    out.append("%s- %s" % (pad, scalar(item)))
        else:
            out.append("%s%s: %s" % (pad, key, scalar(value)))
    return out


def write(path, lines):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    print("manifest: %s" % os.path.relpath(path, os.path.dirname(os.path.dirname(path))))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    for name in ("out", "version", "setup", "portable", "url_template", "publisher", "copyright"):
        parser.add_argument("--" + name.replace("_", "-"), required=True)
    args = parser.parse_args()
    if "{file}" not in args.url_template or not re.match(r"https?://[^/]+/", args.url_template, re.I):
        parser.error("--url-template: an http(s) address with {file} in it, not %r" % args.url_template)
    product, product_code, exit_running, exit_all_users = installer_facts(os.path.join(HERE, "vxrtune.nsi"))
    ident = package_identifier(args.publisher, product)
    description = short_description(os.path.join(HERE, "README.txt.in"))

    def url(path):
        return args.url_template.replace("{version}", args.version).replace("{file}", os.path.basename(path))

    common = [("PackageIdentifier", ident), ("PackageVersion", args.version)]
    header = ["# winget manifest of %s %s, written by tools/release.sh" % (product, args.version)]
    winget = os.path.join(args.out, "winget")
    write(os.path.join(winget, ident + ".yaml"), header + yaml(common + [
        ("DefaultLocale", LOCALE), ("ManifestType", "version"), ("ManifestVersion", MANIFEST_VERSION)]))
    setup = [("Architecture", "x86"), ("InstallerUrl", url(args.setup)),
             ("InstallerSha256", sha256(args.setup).upper())]
    # The same setup program twice: as it is, for the current user, and with
    # /AllUsers, for all (winget runs that one elevated).
    installers = [setup + [("Scope", "user"),
                           ("InstallerSwitches", [("Silent", "/S"), ("SilentWithProgress", "/S")])],
                  setup + [("Scope", "machine"),
                           ("InstallerSwitches", [("Silent", "/S"), ("SilentWithProgress", "/S"),
                                                  ("Custom", "/AllUsers")]),
                           ("ElevationRequirement", "elevationRequired")]]
    write(os.path.join(winget, ident + ".installer.yaml"), header + yaml(common + [
        ("InstallerType", "nullsoft"),
        ("InstallModes", ["interactive", "silent", "silentWithProgress"]),
        ("ExpectedReturnCodes", [[("InstallerReturnCode", exit_running),
                                  ("ReturnResponse", "packageInUse")],
                                 [("InstallerReturnCode", exit_all_users),
                                  ("ReturnResponse", "alreadyInstalled")]]),
        ("UpgradeBehavior", "install"),
        ("ProductCode", product_code),
        ("Installers", installers),
        ("ManifestType", "installer"), ("ManifestVersion", MANIFEST_VERSION)]))
    write(os.path.join(winget, "%s.locale.%s.yaml" % (ident, LOCALE)), header + yaml(common + [
        ("PackageLocale", LOCALE), ("Publisher", args.publisher), ("PackageName", product),
        ("License", LICENSE), ("Copyright", args.copyright), ("ShortDescription", description),
        ("ManifestType", "defaultLocale"), ("ManifestVersion", MANIFEST_VERSION)]))

    # The zip holds one folder named as the zip.
    folder = os.path.basename(args.portable)[:-len(".zip")]
    scoop = {
        "version": args.version,
        "description": description,
        "license": LICENSE,
        "url": url(args.portable),
        "hash": sha256(args.portable),
        "extract_dir": folder,
        "bin": product + ".exe",
        "shortcuts": [[product + ".exe", product]],
    }
    write(os.path.join(args.out, "scoop", product.lower() + ".json"),
          json.dumps(scoop, indent=4, ensure_ascii=False).splitlines())


if __name__ == "__main__":
    main()
