"""Reads back the Windows resources of VXRTUNE.exe with pefile.

Checks: 32-bit GUI-subsystem image; icon group named IDI_ICON1 with one
128 x 128, 32-bit image (icon resource 1, 67,624 bytes); the version record
(fixed part, the 080404b0 string table in its order, the Translation entry);
all of them filed under language 0x0409. Each finding goes to check(ok, what).
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from version_strings import check_strings  # noqa: E402

import pefile  # noqa: E402


def check_resources(path, check):
    pe = pefile.PE(path)

    check(pe.FILE_HEADER.Machine == 0x14C, "machine is i386 (0x%X)" % pe.FILE_HEADER.Machine)
    check(pe.OPTIONAL_HEADER.Magic == 0x10B, "PE32 (not PE32+)")
    check(pe.OPTIONAL_HEADER.Subsystem == 2,
          "GUI subsystem (%d)" % pe.OPTIONAL_HEADER.Subsystem)

    # --- resource directory: type -> name/id -> language ------------------
    entries = {}
    for rtype in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        tkey = rtype.id if rtype.name is None else str(rtype.name)
        for rname in rtype.directory.entries:
            nkey = rname.id if rname.name is None else str(rname.name)
            for rlang in rname.directory.entries:
                entries[(tkey, nkey, rlang.id)] = rlang.data.struct

    def data_of(struct_):
        return pe.get_data(struct_.OffsetToData, struct_.Size)

    RT_ICON, RT_GROUP_ICON, RT_VERSION = 3, 14, 16
    print("INFO resources: " + ", ".join(
        "%s/%s/0x%04X" % k for k in sorted(entries, key=str)))

    group = entries.get((RT_GROUP_ICON, "IDI_ICON1", 0x0409))
    check(group is not None, "icon group named IDI_ICON1, language 0x0409")
    if group is not None:
        raw = data_of(group)
        _reserved, gtype, count = struct.unpack_from("<HHH", raw, 0)
        check(gtype == 1 and count == 1, "icon group holds one icon (type %d, count %d)" % (gtype, count))
        if count >= 1:
            w, h, colors, _r, planes, bpp, size, icon_id = struct.unpack_from("<BBBBHHIH", raw, 6)
            w = w or 256
            h = h or 256
            check((w, h, planes, bpp) == (128, 128, 1, 32),
                  "icon 128x128, 1 plane, 32 bpp (%dx%d, %d, %d)" % (w, h, planes, bpp))
            check(icon_id == 1, "icon resource number 1 (%d)" % icon_id)
            check(size == 67624, "icon image 67,624 bytes (%d)" % size)
            icon = entries.get((RT_ICON, icon_id, 0x0409))
            check(icon is not None and icon.Size == size, "RT_ICON %d present, language 0x0409" % icon_id)
            if icon is not None:
                dib = data_of(icon)
                hdr, dw, dh = struct.unpack_from("<Iii", dib, 0)
                check((hdr, dw, dh) == (40, 128, 256),
                      "icon stored as DIB, 40-byte header, doubled height (%d, %d, %d)" % (hdr, dw, dh))

    ver = entries.get((RT_VERSION, 1, 0x0409))
    check(ver is not None, "version record: RT_VERSION 1, language 0x0409")

    # --- version record as parsed by pefile --------------------------------
    if not hasattr(pe, "VS_FIXEDFILEINFO"):
        check(False, "VS_FIXEDFILEINFO parsed")
        return
    ffi = pe.VS_FIXEDFILEINFO[0]
    fv = (ffi.FileVersionMS >> 16, ffi.FileVersionMS & 0xFFFF, ffi.FileVersionLS >> 16, ffi.FileVersionLS & 0xFFFF)
    pv = (ffi.ProductVersionMS >> 16, ffi.ProductVersionMS & 0xFFFF,
          ffi.ProductVersionLS >> 16, ffi.ProductVersionLS & 0xFFFF)
    check(fv == (1, 1, 4, 0), "FILEVERSION 1,1,4,0 (%s)" % ",".join(map(str, fv)))
    check(pv == (1, 1, 4, 0), "PRODUCTVERSION 1,1,4,0 (%s)" % ",".join(map(str, pv)))
    check(ffi.FileFlagsMask == 0x3F, "FILEFLAGSMASK 0x3F (0x%X)" % ffi.FileFlagsMask)
    check(ffi.FileFlags == 0, "FILEFLAGS 0 (0x%X)" % ffi.FileFlags)
    check(ffi.FileOS == 4, "FILEOS VOS__WINDOWS32 (0x%X)" % ffi.FileOS)
    check(ffi.FileType == 1, "FILETYPE VFT_APP (%d)" % ffi.FileType)
    check(ffi.FileSubtype == 0, "FILESUBTYPE 0 (%d)" % ffi.FileSubtype)
    check(ffi.FileDateMS == 0 and ffi.FileDateLS == 0, "file date 0")

    tables = []
    translations = []
    for fi in getattr(pe, "FileInfo", []):
        for item in fi:
            key = item.Key.decode() if isinstance(item.Key, bytes) else item.Key
            if key == "StringFileInfo":
                for st in item.StringTable:
                    lk = st.LangID.decode() if isinstance(st.LangID, bytes) else st.LangID
                    pairs = [(k.decode(), v.decode()) for k, v in st.entries.items()]
                    tables.append((lk.lower(), pairs))
            elif key == "VarFileInfo":
                for var in item.Var:
                    for vk, vv in var.entry.items():
                        translations.append((vk.decode() if isinstance(vk, bytes) else vk, vv))
    check([t[0] for t in tables] == ["080404b0"],
          "one string table keyed 080404b0 (%s)" % [t[0] for t in tables])
    if tables:
        check_strings(tables[0][1], check)
    # pefile renders Translation as "0x0804 0x04b0".
    trans = [v for k, v in translations if k == "Translation"]
    norm = [str(v).lower().replace(" ", "") for v in trans]
    check(norm == ["0x08040x04b0"], "Translation 0x0804, 1200 (%s)" % trans)

