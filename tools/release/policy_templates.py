"""Writes the Group Policy templates of the launcher's policies from the
table the launcher reads them by (src/core/policy/policytable.json):

  OUT/VXRTUNE.admx          the policies, their key and values, one category
  OUT/en-US/VXRTUNE.adml    their texts in English
  OUT/zh-CN/VXRTUNE.adml    and in Simplified Chinese

The same table gives the same bytes: no time, no locale, fixed order, UTF-8
with CRLF line ends, as Windows' own templates are.

Usage: python3 policy_templates.py TABLE OUT
"""
import json
import os
import sys

LANGUAGES = ("en-US", "zh-CN")
XMLNS = ('xmlns:xsd="http://www.w3.org/2001/XMLSchema" '
         'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" '
         'revision="1.0" schemaVersion="1.0" '
         'xmlns="http://schemas.microsoft.com/GroupPolicy/2006/07/PolicyDefinitions"')
BASENAME = "VXRTUNE"


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def esc(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;"))


def admx(table):
    key = esc(table["key"])
    category = table["category"]["name"]
    supported = table["supportedOn"]["name"]
    lines = ['<?xml version="1.0" encoding="utf-8"?>',
             "<policyDefinitions %s>" % XMLNS,
             "  <policyNamespaces>",
             '    <target prefix="%s" namespace="%s" />' % (table["prefix"], table["namespace"]),
             "  </policyNamespaces>",
             '  <resources minRequiredRevision="1.0" />',
             "  <supportedOn>",
             "    <definitions>",
             '      <definition name="%s" displayName="$(string.%s)" />' % (supported, supported),
             "    </definitions>",
             "  </supportedOn>",
             "  <categories>",
             '    <category name="%s" displayName="$(string.%s)" />' % (category, category),
             "  </categories>",
             "  <policies>"]
    for p in table["policies"]:
        name = p["name"]
        # Both HKLM and HKCU are read: either scope may set a policy.
        head = ('    <policy name="%s" class="Both" displayName="$(string.%s)" '
                'explainText="$(string.%s_Explain)"' % (name, name, name))
        if p["type"] == "text" or "items" in p:
            head += ' presentation="$(presentation.%s)"' % name
        head += ' key="%s"' % key
        if p["type"] == "dword" and "items" not in p:
            head += ' valueName="%s"' % name
        lines += [head + ">",
                  '      <parentCategory ref="%s" />' % category,
                  '      <supportedOn ref="%s" />' % supported]
        if p["type"] == "text":
            lines += ["      <elements>",
                      '        <text id="%s" valueName="%s" expandable="true" required="true" />'
                      % (name, name),
                      "      </elements>"]
        elif "items" in p:
            lines += ["      <elements>",
                      '        <enum id="%s" valueName="%s" required="true">' % (name, name)]
            for item in p["items"]:
                lines += ['          <item displayName="$(string.%s_%s)">' % (name, item["name"]),
                          '            <value><decimal value="%d" /></value>' % item["value"],
                          "          </item>"]
            lines += ["        </enum>", "      </elements>"]
        else:
            lines += ['      <enabledValue><decimal value="%d" /></enabledValue>' % p["enabledValue"],
                      '      <disabledValue><decimal value="%d" /></disabledValue>' % p["disabledValue"]]
        lines.append("    </policy>")
    lines += ["  </policies>", "</policyDefinitions>"]
    return lines


def adml(table, lang):
    strings = [(table["category"]["name"], table["category"][lang]),
               (table["supportedOn"]["name"], table["supportedOn"][lang])]
    presentations = []
    for p in table["policies"]:
        name = p["name"]
        strings += [(name, p["displayName"][lang]), (name + "_Explain", p["explain"][lang])]
        for item in p.get("items", ()):
            strings.append(("%s_%s" % (name, item["name"]), item[lang]))
        if p["type"] == "text":
            presentations += ['      <presentation id="%s">' % name,
                              '        <textBox refId="%s">' % name,
                              "          <label>%s</label>" % esc(p["label"][lang]),
                              "        </textBox>",
                              "      </presentation>"]
        elif "items" in p:
            presentations += ['      <presentation id="%s">' % name,
                              '        <dropdownList refId="%s" noSort="true" defaultItem="0">%s</dropdownList>'
                              % (name, esc(p["label"][lang])),
                              "      </presentation>"]
    lines = ['<?xml version="1.0" encoding="utf-8"?>',
             "<policyDefinitionResources %s>" % XMLNS,
             "  <displayName>%s</displayName>" % esc(table["category"][lang]),
             "  <description>%s</description>" % esc(table["category"][lang]),
             "  <resources>",
             "    <stringTable>"]
    lines += ['      <string id="%s">%s</string>' % (sid, esc(text)) for sid, text in strings]
    lines += ["    </stringTable>", "    <presentationTable>"]
    lines += presentations
    lines += ["    </presentationTable>", "  </resources>", "</policyDefinitionResources>"]
    return lines


def write(path, lines):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("utf-8"))


def generate(table_path, out):
    """Writes the three templates below out; returns their paths."""
    table = load(table_path)
    paths = [os.path.join(out, BASENAME + ".admx")]
    write(paths[0], admx(table))
    for lang in LANGUAGES:
        paths.append(os.path.join(out, lang, BASENAME + ".adml"))
        write(paths[-1], adml(table, lang))
    return paths


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    for path in generate(argv[1], argv[2]):
        print("template: %s" % os.path.relpath(path, argv[2]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
