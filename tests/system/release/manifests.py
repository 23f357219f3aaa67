"""Checks the package managers' manifests of a release folder against what
their published schemas require, and against the release itself:

  * winget (the multi-file manifest, schema 1.12.0): the three files and
    their names; in each, the required fields with their types, lengths,
    patterns and enumerations (PackageIdentifier, PackageVersion, the
    locales, ManifestType, ManifestVersion; InstallerType, Scope,
    InstallModes, InstallerSwitches, ExpectedReturnCodes, UpgradeBehavior,
    ElevationRequirement, ProductCode, at the root or in an installer;
    each installer's Architecture, InstallerUrl, InstallerSha256;
    Publisher, PackageName, License, ShortDescription);
  * Scoop (its app manifest schema): no property the schema does not know,
    version with its pattern, url (an address without variables), hash with
    its pattern, bin, shortcuts (two to four strings each), extract_dir;
  * the release: one identifier and version in all, the version of the
    artefacts; the hashes are those of the setup program and the portable
    zip; the addresses end with their file names; nullsoft; two installers
    of the one setup program, per user (Scope user, /S alone) and for all
    users (Scope machine, /S and the setup's /AllUsers switch, elevation
    required); the exit codes for "programs running" and "installed for
    all users already" and the ProductCode (the key of the setup's
    uninstall entry) as tools/release/vxrtune.nsi defines them; Scoop's
    bin and shortcut are in the zip.

The schemas' rules are written out here, not loaded: the checks need no
network and no schema files.

    python3 -m tests.system.release.manifests DIST     (exit 1 on a failure)

check_release(dist, check) reports each finding to check(ok, what);
check_can_fail(dist, check) shows that a tampered manifest set fails.
"""
import hashlib
import json
import os
import re
import shutil
import sys
import tempfile
import zipfile
from urllib.parse import urlsplit

from .. import summary
from ..paths import SOURCE

# -- winget: the schema's rules (v1.12.0) ----------------------------------------

_FORBIDDEN = r'\\/:\*\?"<>\|\x01-\x1f'
_PART = r"(0|[1-9][0-9]{0,3}|[1-5][0-9]{4}|6[0-4][0-9]{3}|65[0-4][0-9]{2}|655[0-2][0-9]|6553[0-5])"
# (type, pattern, minLength, maxLength) of each string field; an enum is a set.
LOCALE_RULE = ("string", r"^([a-zA-Z]{2,3}|[iI]-[a-zA-Z]+|[xX]-[a-zA-Z]{1,8})(-[a-zA-Z]{1,8})*$", 1, 20)
WINGET_FIELDS = {
    "PackageIdentifier": ("string", r"^[^\.\s%s]{1,32}(\.[^\.\s%s]{1,32}){1,7}$" % (_FORBIDDEN, _FORBIDDEN), 1, 128),
    "PackageVersion": ("string", r"^[^%s]+$" % _FORBIDDEN, 1, 128),
    "DefaultLocale": LOCALE_RULE,
    "PackageLocale": LOCALE_RULE,
    "InstallerLocale": LOCALE_RULE,
    "ManifestVersion": ("string", r"^%s(\.%s){2}$" % (_PART, _PART), 1, None),
    "InstallerUrl": ("string", r"^([Hh][Tt][Tt][Pp][Ss]?)://.+$", 1, 2048),
    "InstallerSha256": ("string", r"^[A-Fa-f0-9]{64}$", 64, 64),
    "ProductCode": ("string", None, 1, 255),
    "Publisher": ("string", None, 2, 256),
    "PackageName": ("string", None, 2, 256),
    "License": ("string", None, 3, 512),
    "Copyright": ("string", None, 3, 512),
    "ShortDescription": ("string", None, 3, 256),
    "InstallerType": {"msix", "msi", "appx", "exe", "zip", "inno", "nullsoft", "wix", "burn", "pwa",
                      "portable", "font"},
    "Scope": {"user", "machine"},
    "Architecture": {"x86", "x64", "arm", "arm64", "neutral"},
    "UpgradeBehavior": {"install", "uninstallPrevious", "deny"},
    "ElevationRequirement": {"elevationRequired", "elevationProhibited", "elevatesSelf"},
}
INSTALL_MODES = {"interactive", "silent", "silentWithProgress"}
SWITCHES = {"Silent", "SilentWithProgress", "Interactive", "InstallLocation", "Log", "Upgrade", "Custom", "Repair"}
RETURN_RESPONSES = {"packageInUse", "packageInUseByApplication", "installInProgress", "fileInUse",
                    "missingDependency", "diskFull", "insufficientMemory", "invalidParameter", "noNetwork",
                    "contactSupport", "rebootRequiredToFinish", "rebootRequiredForInstall", "rebootInitiated",
                    "cancelledByUser", "alreadyInstalled", "downgrade", "blockedByPolicy",
                    "systemNotSupported", "custom"}
# The fields each file must have, and its ManifestType.
REQUIRED = {
    "version": ["PackageIdentifier", "PackageVersion", "DefaultLocale", "ManifestType", "ManifestVersion"],
    "installer": ["PackageIdentifier", "PackageVersion", "Installers", "ManifestType", "ManifestVersion"],
    "defaultLocale": ["PackageIdentifier", "PackageVersion", "PackageLocale", "Publisher", "PackageName",
                      "License", "ShortDescription", "ManifestType", "ManifestVersion"],
}
INSTALLER_REQUIRED = ["Architecture", "InstallerUrl", "InstallerSha256"]

# -- Scoop: the app manifest schema's rules ----------------------------------------

SCOOP_PROPERTIES = {"_comment", "##", "architecture", "autoupdate", "bin", "persist", "checkver", "cookie",
                    "depends", "description", "env_add_path", "env_set", "extract_dir", "extract_to", "hash",
                    "homepage", "innosetup", "installer", "license", "msi", "notes", "post_install",
                    "pre_install", "psmodule", "shortcuts", "suggest", "uninstaller", "url", "version"}
SCOOP_VERSION = r"^[\w\-.+_]+$"
SCOOP_HASH = (r"^([a-fA-F0-9]{64}|(sha1|sha256|sha512|md5):"
              r"([a-fA-F0-9]{32}|[a-fA-F0-9]{40}|[a-fA-F0-9]{64}|[a-fA-F0-9]{128}))$")


class Problem(Exception):
    pass


# -- a reader for the YAML the release writes -----------------------------------

def _value(text):
    """A plain or quoted scalar, typed as YAML's core schema types it."""
    if text.startswith("'"):
        if not text.endswith("'") or len(text) < 2:
            raise Problem("unterminated quote: %s" % text)
        return text[1:-1].replace("''", "'")
    if text.startswith('"'):
        return json.loads(text)
    if text in ("", "~", "null", "Null", "NULL"):
        return None
    if text in ("true", "True", "TRUE", "false", "False", "FALSE"):
        return text.lower() == "true"
    if re.fullmatch(r"[-+]?[0-9]+", text):
        return int(text)
    if re.fullmatch(r"[-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?", text):
        return float(text)
    return text


def read_yaml(text):
    """Mappings, lists of scalars and lists of mappings, by indentation: the
    block style winget's manifests use. Anything else is a Problem."""
    lines = []
    for number, line in enumerate(text.split("\n"), 1):
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        if "\t" in line[:len(line) - len(line.lstrip())]:
            raise Problem("line %d: a tab in the indentation" % number)
        lines.append((len(line) - len(line.lstrip(" ")), line.strip(), number))

    def block(i, indent):
        if lines[i][1].startswith("- "):
            items = []
            while i < len(lines) and lines[i][0] == indent and lines[i][1].startswith("- "):
                rest = lines[i][1][2:]
                if re.match(r"^[A-Za-z]\w*:( |$)", rest):
                    # A mapping in a list: its first key sits after the dash.
                    lines[i] = (indent + 2, rest, lines[i][2])
                    item, i = block(i, indent + 2)
                else:
                    item, i = _value(rest), i + 1
                items.append(item)
            return items, i
        mapping = {}
        while i < len(lines) and lines[i][0] == indent:
            found = re.match(r"^([A-Za-z]\w*):(?: (.*))?$", lines[i][1])
            if not found:
                raise Problem("line %d: not a key: %s" % (lines[i][2], lines[i][1]))
            key, rest = found.group(1), (found.group(2) or "").strip()
            if key in mapping:
                raise Problem("line %d: %s twice" % (lines[i][2], key))
            i += 1
            if rest:
                mapping[key] = _value(rest)
            elif i < len(lines) and (lines[i][0] > indent or
                                     (lines[i][0] == indent and lines[i][1].startswith("- "))):
                mapping[key], i = block(i, lines[i][0])
            else:
                mapping[key] = None
        return mapping, i

    if not lines:
        raise Problem("empty")
    data, end = block(0, lines[0][0])
    if end != len(lines):
        raise Problem("line %d: indentation out of place" % lines[end][2])
    return data


# -- the rules applied ------------------------------------------------------------------

def field_problems(name, value):
    """What is wrong with one winget field by the schema's rule."""
    rule = WINGET_FIELDS.get(name)
    if rule is None:
        return []
    if isinstance(rule, set):
        return [] if value in rule else ["%s %r is none of %s" % (name, value, sorted(rule))]
    _type, pattern, shortest, longest = rule
    if not isinstance(value, str):
        return ["%s is %s, not a string (%r)" % (name, type(value).__name__, value)]
    problems = []
    if len(value) < shortest or (longest and len(value) > longest):
        problems.append("%s: %d characters, not %s to %s" % (name, len(value), shortest, longest))
    if pattern and not re.search(pattern, value):
        problems.append("%s %r does not match %s" % (name, value, pattern))
    return problems


def switch_problems(switches):
    """InstallerSwitches, at the root or in an installer."""
    if not isinstance(switches, dict) or not set(switches) <= SWITCHES or not all(
            isinstance(v, str) and 1 <= len(v) <= 512 for v in switches.values()):
        return ["InstallerSwitches %r: strings of 1 to 512 characters named %s" % (switches, sorted(SWITCHES))]
    return []


def winget_problems(kind, data):
    """The schema's rules for a file of ManifestType kind."""
    if not isinstance(data, dict):
        return ["not a mapping"]
    problems = ["no %s" % f for f in REQUIRED[kind] if data.get(f) is None]
    if data.get("ManifestType") != kind:
        problems.append("ManifestType %r, not %r" % (data.get("ManifestType"), kind))
    for name, value in data.items():
        problems += field_problems(name, value)
    if kind != "installer":
        return problems
    modes = data.get("InstallModes", [])
    if not isinstance(modes, list) or not set(modes) <= INSTALL_MODES or len(set(modes)) != len(modes):
        problems.append("InstallModes %r: unique items of %s" % (modes, sorted(INSTALL_MODES)))
    problems += switch_problems(data.get("InstallerSwitches", {}))
    for code in data.get("ExpectedReturnCodes", []) or []:
        value = code.get("InstallerReturnCode") if isinstance(code, dict) else None
        if not (isinstance(value, int) and not isinstance(value, bool) and value != 0
                and -2147483648 <= value <= 4294967295) or code.get("ReturnResponse") not in RETURN_RESPONSES:
            problems.append("ExpectedReturnCodes: %r" % code)
    installers = data.get("Installers")
    if not isinstance(installers, list) or not 1 <= len(installers) <= 1024:
        return problems + ["Installers: a list of 1 to 1024 installers"]
    for n, installer in enumerate(installers):
        if not isinstance(installer, dict):
            problems.append("Installers[%d] is not a mapping" % n)
            continue
        problems += ["Installers[%d]: no %s" % (n, f) for f in INSTALLER_REQUIRED if installer.get(f) is None]
        problems += ["Installers[%d]: %s" % (n, p) for p in switch_problems(installer.get("InstallerSwitches", {}))]
        for name, value in installer.items():
            problems += ["Installers[%d]: %s" % (n, p) for p in field_problems(name, value)]
        if installer.get("InstallerType", data.get("InstallerType")) is None:
            problems.append("Installers[%d]: no InstallerType, here or at the root" % n)
    return problems


def _strings(value, nested=True):
    if isinstance(value, str):
        return True
    return isinstance(value, list) and len(value) >= 1 and all(
        isinstance(v, str) or (nested and _strings(v, False)) for v in value)


def scoop_problems(data):
    """The Scoop schema's rules for the properties the release writes."""
    if not isinstance(data, dict):
        return ["not an object"]
    problems = ["unknown property %s" % k for k in data if k not in SCOOP_PROPERTIES]
    version = data.get("version")
    if not isinstance(version, str) or not re.search(SCOOP_VERSION, version):
        problems.append("version %r does not match %s" % (version, SCOOP_VERSION))
    urls = data.get("url")
    for url in urls if isinstance(urls, list) else [urls]:
        parts = urlsplit(url) if isinstance(url, str) else None
        if not parts or not parts.scheme or not parts.netloc or "$" in url or " " in url:
            problems.append("url %r is not an address (no variables)" % (url,))
    hashes = data.get("hash")
    for digest in hashes if isinstance(hashes, list) else [hashes]:
        if not isinstance(digest, str) or not re.search(SCOOP_HASH, digest):
            problems.append("hash %r does not match %s" % (digest, SCOOP_HASH))
    if "bin" in data and not _strings(data["bin"]):
        problems.append("bin %r: a string or a list of strings or of lists of strings" % (data["bin"],))
    shortcuts = data.get("shortcuts", [])
    if not isinstance(shortcuts, list) or not shortcuts or not all(
            isinstance(s, list) and 2 <= len(s) <= 4 and all(isinstance(x, str) for x in s) for s in shortcuts):
        problems.append("shortcuts %r: lists of two to four strings" % (shortcuts,))
    for name in ("extract_dir", "description", "license"):
        if name in data and not isinstance(data[name], str):
            problems.append("%s is not a string" % name)
    return problems


def sha256(path):
    # Hashed here, not with the generator's own function: a fault there
    # would otherwise agree with itself.
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


SETUP_SCRIPT = os.path.join(SOURCE, "tools", "release", "vxrtune.nsi")


def setup_defines():
    """Name -> value of each plain !define of vxrtune.nsi (read here, not
    with the generator's reader: a fault there would agree with itself)."""
    text = open(SETUP_SCRIPT, encoding="utf-8").read()
    return dict(re.findall(r'^!define (\w+) "?([^"\n]*?)"?$', text, re.M))


def setup_facts():
    """The last part of the setup's uninstall key, its exit codes for
    "programs running" and "installed for all users already", and whether
    it takes the switch /AllUsers, as vxrtune.nsi has them."""
    defines = setup_defines()
    key = defines["UNINST_KEY"].replace("${PRODUCT}", defines["PRODUCT"])
    codes = [int(defines[name]) for name in ("EXIT_RUNNING", "EXIT_ALL_USERS")]
    text = open(SETUP_SCRIPT, encoding="utf-8").read()
    all_users = re.search(r'^\s*\$\{GetOptions\} \$R0 "/AllUsers"', text, re.M) is not None
    return key.rsplit("\\", 1)[1], codes, all_users


def check_release(dist, check):
    """dist: a release folder; check(ok, what) takes each finding."""
    setup = [n for n in os.listdir(dist) if re.match(r"VXRTUNE-.*-setup\.exe$", n)]
    if not setup:
        check(False, "manifests: a setup program beside them")
        return
    version = re.match(r"VXRTUNE-(.*)-setup\.exe$", setup[0]).group(1)
    setup = os.path.join(dist, setup[0])
    portable = os.path.join(dist, "VXRTUNE-%s-win32-portable.zip" % version)

    # winget: three files named after the identifier and the default locale.
    folder = os.path.join(dist, "winget")
    names = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
    version_files = [n for n in names if re.fullmatch(r"[^.]+(\.[^.]+)+\.yaml", n)
                     and not re.search(r"\.(installer|locale\.[^.]+)\.yaml$", n)]
    check(len(version_files) == 1, "winget: one version manifest in winget/ (%s)" % names)
    if len(version_files) != 1:
        return
    ident = version_files[0][:-len(".yaml")]
    files = {}
    for kind, name in (("version", ident + ".yaml"), ("installer", ident + ".installer.yaml")):
        files[kind] = name
    data = {}
    for kind in ("version", "installer", "defaultLocale"):
        if kind == "defaultLocale":
            locale = data.get("version", {}).get("DefaultLocale")
            files[kind] = "%s.locale.%s.yaml" % (ident, locale)
        path = os.path.join(folder, files[kind])
        try:
            data[kind] = read_yaml(open(path, encoding="utf-8").read())
            problems = winget_problems(kind, data[kind])
        except (OSError, Problem, ValueError) as exc:
            data[kind], problems = {}, ["unreadable: %s" % exc]
        check(not problems, "winget %s manifest %s meets the schema's requirements%s"
              % (kind, files[kind], ": " + "; ".join(problems) if problems else ""))
    check(names == sorted(files.values()), "winget/ holds exactly %s (%s)" % (sorted(files.values()), names))
    for kind, d in data.items():
        check((d.get("PackageIdentifier"), d.get("PackageVersion"), d.get("ManifestVersion")) ==
              (ident, version, data["version"].get("ManifestVersion")),
              "winget %s manifest: identifier %s, version %s, the version manifest's schema version (%s, %s, %s)"
              % (kind, ident, version, d.get("PackageIdentifier"), d.get("PackageVersion"), d.get("ManifestVersion")))
    installer = data["installer"]
    entries = installer.get("Installers") or [{}]
    digest = sha256(setup)
    check(all(str(e.get("InstallerSha256", "")).lower() == digest for e in entries),
          "winget: InstallerSha256 is the SHA-256 of %s (%s)" % (os.path.basename(setup), digest))
    check(all(str(e.get("InstallerUrl", "")).endswith("/" + os.path.basename(setup)) for e in entries),
          "winget: InstallerUrl ends with /%s" % os.path.basename(setup))
    key, (exit_running, exit_all_users), takes_all_users = setup_facts()
    check(installer.get("InstallerType") == "nullsoft", "winget: a nullsoft installer (%s)"
          % installer.get("InstallerType"))
    scopes = {e.get("Scope", installer.get("Scope")): e for e in entries}
    check(len(entries) == 2 and sorted(scopes) == ["machine", "user"],
          "winget: two installers, Scope user and Scope machine (%s)"
          % [e.get("Scope", installer.get("Scope")) for e in entries])

    def switches(entry):
        merged = dict(installer.get("InstallerSwitches") or {})
        merged.update(entry.get("InstallerSwitches") or {})
        return merged

    def elevation(entry):
        return entry.get("ElevationRequirement", installer.get("ElevationRequirement"))
    user, machine = scopes.get("user", {}), scopes.get("machine", {})
    check((switches(user), elevation(user)) == ({"Silent": "/S", "SilentWithProgress": "/S"}, None),
          "winget: the user installer runs the setup as it is, silent with /S (%s, %s)"
          % (switches(user), elevation(user)))
    words = switches(machine)
    check(takes_all_users and elevation(machine) == "elevationRequired"
          and all(words.get(mode, "").split()[:1] == ["/S"] and "/AllUsers" in (
              words.get(mode, "") + " " + words.get("Custom", "")).split()
              for mode in ("Silent", "SilentWithProgress")),
          "winget: the machine installer runs the setup with /S and its switch /AllUsers, elevated "
          "(%s, %s; the setup %s /AllUsers)" % (words, elevation(machine),
                                                "takes" if takes_all_users else "does not take"))
    codes = {c.get("InstallerReturnCode"): c.get("ReturnResponse")
             for c in installer.get("ExpectedReturnCodes") or [] if isinstance(c, dict)}
    check(codes == {exit_running: "packageInUse", exit_all_users: "alreadyInstalled"},
          "winget: the setup's exit codes %d packageInUse, %d alreadyInstalled (%s)"
          % (exit_running, exit_all_users, codes))
    check(installer.get("ProductCode") == key,
          "winget: ProductCode %r is the setup's uninstall key %r" % (installer.get("ProductCode"), key))
    print("INFO winget: %s %s, schema %s" % (ident, version, data["version"].get("ManifestVersion")))

    # Scoop: one manifest of the portable zip.
    folder = os.path.join(dist, "scoop")
    names = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
    check(len(names) == 1 and names[0].endswith(".json"), "scoop/ holds one manifest (%s)" % names)
    if len(names) != 1:
        return
    try:
        scoop = json.load(open(os.path.join(folder, names[0]), encoding="utf-8"))
        problems = scoop_problems(scoop)
    except (OSError, ValueError) as exc:
        scoop, problems = {}, ["unreadable: %s" % exc]
    check(not problems, "scoop manifest %s meets the schema's requirements%s"
          % (names[0], ": " + "; ".join(problems) if problems else ""))
    check(scoop.get("version") == version, "scoop: version %s (%s)" % (version, scoop.get("version")))
    digest = sha256(portable) if os.path.isfile(portable) else "no %s" % portable
    check(str(scoop.get("hash", "")).lower().split(":")[-1] == digest,
          "scoop: hash is the SHA-256 of %s (%s)" % (os.path.basename(portable), digest))
    check(str(scoop.get("url", "")).endswith("/" + os.path.basename(portable)),
          "scoop: url ends with /%s" % os.path.basename(portable))
    if os.path.isfile(portable):
        with zipfile.ZipFile(portable) as z:
            members = set(z.namelist())
        top = scoop.get("extract_dir", "")
        wanted = [scoop.get("bin")] + [s[0] for s in scoop.get("shortcuts", []) if isinstance(s, list)]
        check(all(isinstance(w, str) and "%s/%s" % (top, w) in members for w in wanted),
              "scoop: bin and shortcuts name files of the zip (%s in %s)" % (wanted, top))


def check_can_fail(dist, check):
    """A copy of the manifests with a wrong hash, a scope, a misspelt
    /AllUsers, an unquoted version that YAML reads as a number and a
    variable in Scoop's address must fail; the findings stay out of the
    count."""
    with tempfile.TemporaryDirectory() as tmp:
        for name in os.listdir(dist):
            source = os.path.abspath(os.path.join(dist, name))
            if os.path.isdir(source):
                shutil.copytree(source, os.path.join(tmp, name))
            else:
                os.symlink(source, os.path.join(tmp, name))
        winget = os.path.join(tmp, "winget")
        for name in os.listdir(winget):
            path = os.path.join(winget, name)
            text = open(path, encoding="utf-8").read()
            text = re.sub(r"^(\s*)Scope: user$", r"\g<1>Scope: everyone", text, flags=re.M)
            text = re.sub(r"^(\s*)Custom: '/AllUsers'$", r"\g<1>Custom: '/AllUser'", text, flags=re.M)
            text = re.sub(r"^PackageVersion: .*$", "PackageVersion: 1.10", text, flags=re.M)
            text = re.sub(r"^(\s*InstallerSha256: ).*$", r"\g<1>" + "0" * 64, text, flags=re.M)
            open(path, "w", encoding="utf-8").write(text)
        for name in os.listdir(os.path.join(tmp, "scoop")):
            path = os.path.join(tmp, "scoop", name)
            data = json.load(open(path, encoding="utf-8"))
            data["url"] = data["url"].replace(data["version"], "$version")
            json.dump(data, open(path, "w", encoding="utf-8"))
        failed = []
        check_release(tmp, lambda ok, what: failed.append(what) if not ok else None)
    for needle in ("Scope 'everyone'", "the machine installer", "PackageVersion is float",
                   "InstallerSha256 is the SHA-256", "url '"):
        check(any(needle in what for what in failed),
              "manifests: a tampered copy fails (%s)" % needle)


def main(argv):
    if len(argv) != 2:
        sys.exit(__doc__)
    results = []

    def check(ok, what):
        results.append(ok)
        print("%s %s" % ("PASS" if ok else "FAIL", what))
    check_release(argv[1], check)
    check_can_fail(argv[1], check)
    return summary.write("manifests", results.count(True), results.count(False))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
