"""Checks the Group Policy templates (policies/VXRTUNE.admx with its en-US
and zh-CN .adml) against the table the launcher reads its policies by: the
generated vxrtune_policies.h of a build, or the table it comes from.

  * each file is well-formed XML in the policy definitions' namespace;
  * every string and presentation the ADMX refers to is defined in both
    languages, and both define the same ones;
  * every policy the launcher reads is offered, and no other: its key
    (Software\\Policies\\VXRTUNE, class Both, as HKLM and HKCU are both read),
    its value name, a text as an expandable string, a number's values
    exactly its range (Language as an enum of 1 and 2, a DWORD as enabled
    and disabled values);
  * the same table gives the same bytes, whatever the locale and time zone.

Run as a ctest entry: python3 -B -m tests.system.release.policies BUILD
(the build folder, for its generated header). check_templates() also
serves the release checks on a dist folder.
"""
import filecmp
import json
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

from tests.system.checks import Tally

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
TABLE = os.path.join(ROOT, "src", "core", "policy", "policytable.json")
GENERATOR = os.path.join(ROOT, "tools", "release", "policy_templates.py")
NS = "{http://schemas.microsoft.com/GroupPolicy/2006/07/PolicyDefinitions}"
LANGUAGES = ("en-US", "zh-CN")
# The templates, relative to their folder.
TEMPLATES = ["VXRTUNE.admx"] + ["%s/VXRTUNE.adml" % lang for lang in LANGUAGES]


def launcher_table(header):
    """The key and the policies as the launcher reads them, from the
    generated header: {name: (type, minimum, maximum)}."""
    text = open(header, encoding="utf-8").read()
    key = re.search(r'#define VXRTUNE_POLICY_KEY "(.*)"', text).group(1).replace("\\\\", "\\")
    rows = re.findall(r'\{"(\w+)", PolicyType::(\w+), (-?\d+), (-?\d+)\}', text)
    return key, {name: (kind, int(lo), int(hi)) for name, kind, lo, hi in rows}


def source_table():
    """The same from the table itself, where no build is at hand."""
    table = json.load(open(TABLE, encoding="utf-8"))
    policies = {}
    for p in table["policies"]:
        if p["type"] == "text":
            policies[p["name"]] = ("Text", 0, 0)
        else:
            policies[p["name"]] = ("Number", p["minimum"], p["maximum"])
    return table["key"], policies


def refs(text, kind):
    m = re.fullmatch(r"\$\(%s\.(\w+)\)" % kind, text or "")
    return m.group(1) if m else None


def check_templates(folder, check, header=None):
    """folder: holds VXRTUNE.admx and <lang>/VXRTUNE.adml."""
    key, expected = launcher_table(header) if header else source_table()
    try:
        admx = ET.parse(os.path.join(folder, "VXRTUNE.admx")).getroot()
        admls = {lang: ET.parse(os.path.join(folder, lang, "VXRTUNE.adml")).getroot() for lang in LANGUAGES}
    except (OSError, ET.ParseError) as exc:
        check(False, "the templates are well-formed XML (%s)" % exc)
        return
    check(admx.tag == NS + "policyDefinitions", "VXRTUNE.admx is a policyDefinitions (%s)" % admx.tag)
    strings, presentations = {}, {}
    for lang, root in admls.items():
        check(root.tag == NS + "policyDefinitionResources",
              "%s/VXRTUNE.adml is a policyDefinitionResources (%s)" % (lang, root.tag))
        strings[lang] = {s.get("id"): s.text for s in root.iter(NS + "string")}
        presentations[lang] = {p.get("id"): p for p in root.iter(NS + "presentation")}
        check(all(strings[lang].values()), "every string of %s has a text" % lang)
    check(set(strings["en-US"]) == set(strings["zh-CN"]),
          "both languages define the same strings (%s)" % sorted(set(strings["en-US"]) ^ set(strings["zh-CN"])))
    check(set(presentations["en-US"]) == set(presentations["zh-CN"]), "both languages define the same presentations")

    # Every reference of the ADMX, in both languages.
    used_strings, used_presentations = set(), set()
    for el in admx.iter():
        for attr in ("displayName", "explainText"):
            if el.get(attr) is not None:
                name = refs(el.get(attr), "string")
                check(name is not None, "%s of <%s> refers to a string (%r)" % (attr, el.tag[len(NS):], el.get(attr)))
                used_strings.add(name)
        if el.get("presentation") is not None:
            name = refs(el.get("presentation"), "presentation")
            check(name is not None, "presentation of %s refers to a presentation" % el.get("name"))
            used_presentations.add(name)
    for lang in LANGUAGES:
        missing = sorted(s for s in used_strings if s not in strings[lang])
        check(not missing, "%s defines every string the ADMX uses (missing %s)" % (lang, missing))
        missing = sorted(p for p in used_presentations if p not in presentations[lang])
        check(not missing, "%s defines every presentation the ADMX uses (missing %s)" % (lang, missing))
    categories = {c.get("name") for c in admx.iter(NS + "category")}
    supported = {d.get("name") for d in admx.iter(NS + "definition")}
    check(len(categories) == 1, "one category for the product (%s)" % sorted(categories))

    offered = {}
    for policy in admx.iter(NS + "policy"):
        name = policy.get("name")
        offered[name] = policy
        what = "policy %s" % name
        check(policy.get("key") == key, "%s: key %s (%s)" % (what, key, policy.get("key")))
        check(policy.get("class") == "Both",
              "%s: class Both, HKLM and HKCU being read (%s)" % (what, policy.get("class")))
        parent = policy.find(NS + "parentCategory")
        check(parent is not None and parent.get("ref") in categories, "%s: in the product's category" % what)
        support = policy.find(NS + "supportedOn")
        check(support is not None and support.get("ref") in supported, "%s: a defined supportedOn" % what)
        if name not in expected:
            continue
        kind, lo, hi = expected[name]
        elements = policy.find(NS + "elements")
        items = list(elements) if elements is not None else []
        presentation_ids = set()
        if policy.get("presentation"):
            for lang in LANGUAGES:
                shown = presentations[lang].get(refs(policy.get("presentation"), "presentation"))
                if shown is not None:
                    presentation_ids |= {c.get("refId") for c in shown}
        if kind == "Text":
            ok = (len(items) == 1 and items[0].tag == NS + "text" and items[0].get("valueName") == name
                  and items[0].get("expandable") == "true")
            check(ok, "%s: one expandable text, value %s" % (what, name))
        elif items:
            ok = len(items) == 1 and items[0].tag == NS + "enum" and items[0].get("valueName") == name
            values = sorted(int(v.get("value")) for v in items[0].iter(NS + "decimal")) if ok else []
            check(ok and values == list(range(lo, hi + 1)),
                  "%s: an enum of value %s offering exactly %d..%d (%s)" % (what, name, lo, hi, values))
        else:
            enabled = policy.find(NS + "enabledValue/" + NS + "decimal")
            disabled = policy.find(NS + "disabledValue/" + NS + "decimal")
            values = sorted(int(v.get("value")) for v in (enabled, disabled) if v is not None)
            check(policy.get("valueName") == name and values == list(range(lo, hi + 1)),
                  "%s: DWORD %s, enabled and disabled giving exactly %d..%d (%s)" % (what, name, lo, hi, values))
        element_ids = {e.get("id") for e in items}
        check(presentation_ids <= element_ids,
              "%s: its presentation shows only its own elements (%s)" % (what, sorted(presentation_ids - element_ids)))
    check(sorted(offered) == sorted(expected),
          "the templates offer exactly the policies the launcher reads (%s, not %s)"
          % (sorted(offered), sorted(expected)))


def generate(out, env_extra):
    env = dict(os.environ)
    env.update(env_extra)
    subprocess.run([sys.executable, "-B", GENERATOR, TABLE, out], check=True, env=env,
                   stdout=subprocess.DEVNULL)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: python3 -B -m tests.system.release.policies BUILD\n")
        return 2
    header = os.path.join(argv[1], "generated", "vxrtune_policies.h")
    check = Tally()
    with tempfile.TemporaryDirectory() as tmp:
        one, two = os.path.join(tmp, "one"), os.path.join(tmp, "two")
        generate(one, {"LC_ALL": "C", "TZ": "UTC"})
        generate(two, {"LC_ALL": "C.UTF-8", "TZ": "Asia/Shanghai", "PYTHONHASHSEED": "7"})
        check_templates(one, check, header)
        names = sorted(os.path.relpath(os.path.join(d, f), one) for d, _, fs in os.walk(one) for f in fs)
        check(names == sorted(TEMPLATES),
              "the three templates and nothing else (%s)" % names)
        same = filecmp.cmpfiles(one, two, names, shallow=False)[0]
        check(sorted(same) == names, "the same table gives the same bytes, whatever the locale and zone")
    print("%d failed" % len(check.failures))
    return 1 if check.failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
