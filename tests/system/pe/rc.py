"""Reads back a compiled Windows resource file (.res) of VXRTUNE.rc.

Checks: exactly four resources, all filed under language 0x0409:
the icon group named IDI_ICON1 (a string name) with one 128 x 128, 1-plane,
32-bpp image of 67,624 bytes that is icon resource 1 and equals the image in
the .ico file; the version record VS_VERSION_INFO (resource 1) with its fixed
part, one string table keyed 080404b0 with the nine strings in order, and
the Translation entry 0x0804, 1200; the application manifest (RT_MANIFEST 1,
tests/system/pe/manifest.py says what it declares). The scripts must be plain
ASCII.

Usage: python3 -m tests.system.pe.rc RES ICO RC FILEFLAGS FACTS
FACTS is the build's vxrtune_facts.json, which gives the version.
Prints one line per check ("PASS ..." / "FAIL ...") and exits 1 on a failure.
Standard library only.
"""
import json
import os
import struct
import sys

from .manifest import RT_MANIFEST, check_manifest
from .version import check_numbers, check_strings

RT_ICON, RT_GROUP_ICON, RT_VERSION = 3, 14, 16
LANG_EN_US = 0x0409
ICON_BYTES = 67624

failures = 0


def check(ok, what):
    global failures
    print(("PASS " if ok else "FAIL ") + what)
    if not ok:
        failures += 1
    return ok


def align4(n):
    return (n + 3) & ~3


def read_sz_or_id(buf, off):
    """A RES name or type: 0xFFFF followed by a number, or a 0-ended UTF-16 string."""
    (first,) = struct.unpack_from("<H", buf, off)
    if first == 0xFFFF:
        (num,) = struct.unpack_from("<H", buf, off + 2)
        return num, off + 4
    end = off
    while struct.unpack_from("<H", buf, end)[0] != 0:
        end += 2
    return buf[off:end].decode("utf-16-le"), end + 2


def parse_res(buf):
    """The sequence of RESOURCEHEADER + data records of a .res file."""
    entries = []
    off = 0
    while off + 8 <= len(buf):
        data_size, header_size = struct.unpack_from("<II", buf, off)
        rtype, p = read_sz_or_id(buf, off + 8)
        rname, p = read_sz_or_id(buf, p)
        p = align4(p)
        _data_version, mem_flags, lang, _version, _chars = struct.unpack_from("<IHHII", buf, p)
        data_start = off + header_size
        data = buf[data_start:data_start + data_size]
        # The leading empty record (type 0, name 0, no data) marks a 32-bit .res.
        if not (data_size == 0 and rtype == 0 and rname == 0):
            entries.append({"type": rtype, "name": rname, "lang": lang, "flags": mem_flags, "data": data})
        off = align4(data_start + data_size)
    return entries


def parse_version_block(buf, off=0):
    """One version-record block: wLength, wValueLength, wType, key, value, children."""
    length, value_length, vtype = struct.unpack_from("<HHH", buf, off)
    end = off + length
    key_end = off + 6
    while struct.unpack_from("<H", buf, key_end)[0] != 0:
        key_end += 2
    key = buf[off + 6:key_end].decode("utf-16-le")
    p = align4(key_end + 2)
    # Text values count 16-bit characters, binary values count bytes.
    value_bytes = value_length * 2 if vtype == 1 else value_length
    value = buf[p:p + value_bytes]
    p = align4(p + value_bytes)
    children = []
    while p < end:
        child = parse_version_block(buf, p)
        children.append(child)
        if child["length"] == 0:
            break
        p = align4(p + child["length"])
    return {"key": key, "type": vtype, "value": value, "value_length": value_length,
            "length": length, "children": children}


def text_of(block):
    raw = block["value"].decode("utf-16-le")
    return raw[:-1] if raw.endswith("\0") else raw


def check_script(rc_path):
    raw = open(rc_path, "rb").read()
    bad = [i for i, b in enumerate(raw) if b > 0x7F]
    check(not bad, "resource script %s is plain ASCII%s" % (os.path.basename(rc_path),
          " (first non-ASCII byte at %d)" % bad[0] if bad else ""))


def check_icon(entries, ico_path):
    groups = [e for e in entries if e["type"] == RT_GROUP_ICON]
    check(len(groups) == 1, "one icon group (%d)" % len(groups))
    group = next((e for e in groups if e["name"] == "IDI_ICON1"), None)
    if not check(group is not None, "icon group named IDI_ICON1 as a string (%r)" % [g["name"] for g in groups]):
        return
    check(group["lang"] == LANG_EN_US, "icon group language 0x0409 (0x%04X)" % group["lang"])
    raw = group["data"]
    reserved, gtype, count = struct.unpack_from("<HHH", raw, 0)
    check(reserved == 0 and gtype == 1, "icon group header: type 1 (%d, %d)" % (reserved, gtype))
    if not check(count == 1 and len(raw) == 6 + 14 * count, "icon group holds one image (%d)" % count):
        return
    w, h, colours, _r, planes, bpp, size, icon_id = struct.unpack_from("<BBBBHHIH", raw, 6)
    check((w, h) == (128, 128), "icon image 128 x 128 (%d x %d)" % (w or 256, h or 256))
    check(planes == 1 and bpp == 32 and colours == 0,
          "icon image 1 plane, 32 bpp, no palette (%d, %d, %d)" % (planes, bpp, colours))
    check(size == ICON_BYTES, "icon image %d bytes (%d)" % (ICON_BYTES, size))
    check(icon_id == 1, "icon resource number 1 (%d)" % icon_id)

    icons = [e for e in entries if e["type"] == RT_ICON]
    check(len(icons) == 1, "one icon image resource (%d)" % len(icons))
    icon = next((e for e in icons if e["name"] == icon_id), None)
    if not check(icon is not None, "RT_ICON %d present" % icon_id):
        return
    check(icon["lang"] == LANG_EN_US, "icon image language 0x0409 (0x%04X)" % icon["lang"])
    dib = icon["data"]
    check(len(dib) == size, "RT_ICON %d holds %d bytes (%d)" % (icon_id, size, len(dib)))
    hdr, dw, dh, dplanes, dbpp = struct.unpack_from("<IiiHH", dib, 0)
    check((hdr, dw, dh, dplanes, dbpp) == (40, 128, 256, 1, 32),
          "icon stored as DIB: 40-byte header, 128 x 256 (doubled for the mask), 1 plane, 32 bpp "
          "(%d, %d x %d, %d, %d)" % (hdr, dw, dh, dplanes, dbpp))

    ico = open(ico_path, "rb").read()
    _res, itype, icount = struct.unpack_from("<HHH", ico, 0)
    if check(itype == 1 and icount == 1, "%s holds one icon image (%d, %d)" % (ico_path, itype, icount)):
        isize, ioffset = struct.unpack_from("<II", ico, 6 + 8)
        check(ico[ioffset:ioffset + isize] == dib, "icon image equals the image in %s" % ico_path)


def check_version(entries, fileflags, version):
    versions = [e for e in entries if e["type"] == RT_VERSION]
    check(len(versions) == 1, "one version record (%d)" % len(versions))
    ver = next((e for e in versions if e["name"] == 1), None)
    if not check(ver is not None, "version record is RT_VERSION 1 (%r)" % [v["name"] for v in versions]):
        return
    check(ver["lang"] == LANG_EN_US, "version record language 0x0409 (0x%04X)" % ver["lang"])

    root = parse_version_block(ver["data"])
    check(root["key"] == "VS_VERSION_INFO", "root key VS_VERSION_INFO (%r)" % root["key"])
    check(root["length"] == len(ver["data"]) or align4(root["length"]) == len(ver["data"]),
          "root length covers the record (%d of %d)" % (root["length"], len(ver["data"])))
    if not check(root["value_length"] == 52, "fixed part is 52 bytes (%d)" % root["value_length"]):
        return
    (sig, _struc, fv_ms, fv_ls, pv_ms, pv_ls, mask, flags, fos, ftype, fsub,
     date_ms, date_ls) = struct.unpack("<13I", root["value"])
    fv = (fv_ms >> 16, fv_ms & 0xFFFF, fv_ls >> 16, fv_ls & 0xFFFF)
    pv = (pv_ms >> 16, pv_ms & 0xFFFF, pv_ls >> 16, pv_ls & 0xFFFF)
    check(sig == 0xFEEF04BD, "VS_FIXEDFILEINFO signature (0x%08X)" % sig)
    check_numbers(fv, pv, version, check)
    check(mask == 0x3F, "FILEFLAGSMASK 0x3F (0x%X)" % mask)
    check(flags == fileflags, "FILEFLAGS 0x%X (0x%X)" % (fileflags, flags))
    check(fos == 4, "FILEOS VOS__WINDOWS32 (0x%X)" % fos)
    check(ftype == 1, "FILETYPE VFT_APP (%d)" % ftype)
    check(fsub == 0, "FILESUBTYPE 0 (%d)" % fsub)
    check(date_ms == 0 and date_ls == 0, "file date 0 (0x%X, 0x%X)" % (date_ms, date_ls))

    keys = [c["key"] for c in root["children"]]
    check(keys == ["StringFileInfo", "VarFileInfo"], "StringFileInfo, then VarFileInfo (%r)" % keys)

    sfi = next((c for c in root["children"] if c["key"] == "StringFileInfo"), None)
    if sfi is not None:
        tables = [t["key"] for t in sfi["children"]]
        check(tables == ["080404b0"], "one string table keyed 080404b0 (%r)" % tables)
        if sfi["children"]:
            table = sfi["children"][0]
            pairs = [(s["key"], text_of(s)) for s in table["children"]]
            check_strings(pairs, check, version)
            got = dict(pairs)
            check("Copyright" in got.get("LegalCopyright", ""),
                  "LegalCopyright is a copyright notice (%r)" % got.get("LegalCopyright"))
            for s in table["children"]:
                check(s["type"] == 1, "%s is a text value (type %d)" % (s["key"], s["type"]))

    vfi = next((c for c in root["children"] if c["key"] == "VarFileInfo"), None)
    if vfi is not None:
        vars_ = [(v["key"], v["value"]) for v in vfi["children"]]
        check([k for k, _ in vars_] == ["Translation"], "one Var named Translation (%r)" % [k for k, _ in vars_])
        if vars_:
            value = vars_[0][1]
            words = list(struct.unpack("<%dH" % (len(value) // 2), value))
            check(words == [0x0804, 1200], "Translation 0x0804, 1200 (%s)" % ", ".join("0x%04X" % w for w in words))


def main(argv):
    if len(argv) != 6:
        sys.exit(__doc__)
    res_path, ico_path, rc_path, fileflags = argv[1], argv[2], argv[3], int(argv[4], 0)
    with open(argv[5], encoding="utf-8") as f:
        version = json.load(f)["version"]
    check_script(rc_path)
    check_script(os.path.join(os.path.dirname(rc_path), "manifest.rc"))
    entries = parse_res(open(res_path, "rb").read())
    print("INFO resources: " + ", ".join(
        "%s/%s/0x%04X" % (e["type"], e["name"], e["lang"]) for e in entries))
    summary = sorted((str(e["type"]), str(e["name"])) for e in entries)
    check(summary == sorted([(str(RT_ICON), "1"), (str(RT_GROUP_ICON), "IDI_ICON1"), (str(RT_VERSION), "1"),
                             (str(RT_MANIFEST), "1")]),
          "exactly four resources: RT_ICON 1, RT_GROUP_ICON IDI_ICON1, RT_VERSION 1, RT_MANIFEST 1")
    for e in entries:
        check(e["lang"] == LANG_EN_US, "%s/%s filed under language 0x0409 (0x%04X)" % (e["type"], e["name"], e["lang"]))
    check_icon(entries, ico_path)
    check_version(entries, fileflags, version)
    manifest = next((e for e in entries if e["type"] == RT_MANIFEST and e["name"] == 1), None)
    if check(manifest is not None, "application manifest: RT_MANIFEST 1"):
        check_manifest(manifest["data"], check)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
