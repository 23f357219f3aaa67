"""What the application manifest (resources/VXRTUNE.manifest) must declare,
checked on its bytes however they were read (a compiled .res, an
executable's RT_MANIFEST 1). Standard library only.

    check_manifest(data, check)   # check(ok, what) once per finding
"""
import xml.etree.ElementTree as ElementTree

RT_MANIFEST = 24
# The supportedOS ids, oldest first; Windows 7 is the oldest system the
# programs run on.
SUPPORTED_OS = [
    ('Windows 7', '{35138b9a-5d96-4fbd-8e2d-a2440225f93a}'),
    ('Windows 8', '{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}'),
    ('Windows 8.1', '{1f676c76-80e1-4239-95bb-83d0f6d0da78}'),
    ('Windows 10/11', '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}'),
]
# What Qt 5.15's Windows platform plug-in sets at start-up: per-monitor
# aware from Windows 8.1, system aware before.
DPI_AWARE = 'true/pm'


def _local(tag):
    return tag.rsplit('}', 1)[-1]


def check_manifest(data, check):
    try:
        root = ElementTree.fromstring(data)
    except ElementTree.ParseError as exc:
        check(False, 'manifest is well-formed XML (%s)' % exc)
        return
    check(_local(root.tag) == 'assembly' and root.get('manifestVersion') == '1.0',
          'manifest: <assembly manifestVersion="1.0"> (%s)' % _local(root.tag))
    found = {_local(e.tag): e for e in root.iter()}
    level = found.get('requestedExecutionLevel')
    got = (level.get('level'), level.get('uiAccess')) if level is not None else None
    check(got == ('asInvoker', 'false'),
          'manifest: requestedExecutionLevel asInvoker, uiAccess false (%s)' % (got,))
    ids = [e.get('Id', '').lower() for e in root.iter() if _local(e.tag) == 'supportedOS']
    for name, guid in SUPPORTED_OS:
        check(guid in ids, 'manifest: supportedOS %s %s' % (name, guid))
    dpi = found.get('dpiAware')
    text = (dpi.text or '').strip() if dpi is not None else None
    check(text == DPI_AWARE, 'manifest: dpiAware %s, as the toolkit sets it (%s)' % (DPI_AWARE, text))
