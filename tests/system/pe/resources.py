"""Reads back the Windows resources of VXRTUNE.exe with pefile.

Checks: 32-bit GUI-subsystem image; icon group named IDI_ICON1 with one
128 x 128, 32-bit image (icon resource 1, 67,624 bytes); the version record
(fixed part, the 080404b0 string table in its order, the Translation entry);
the application manifest (RT_MANIFEST 1: asInvoker, the supportedOS ids from
Windows 7 on, the toolkit's dpi awareness); all of them filed under language
0x0409. Each finding goes to check(ok, what).

read_pe() is the one way the checks open an executable (pe_imports.py too).
"""
import struct

import pefile

from .manifest import RT_MANIFEST, check_manifest
from .version import check_numbers, check_strings


def read_pe(path, directories=None):
    """The executable parsed by pefile (Debian's python3-pefile); with
    directories (names such as "IMAGE_DIRECTORY_ENTRY_IMPORT") only those
    data directories are parsed, which is quick even on a 130 MB file."""
    if directories is None:
        return pefile.PE(path)
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY[d] for d in directories])
    return pe


def resource_entries(pe):
    """The resource directory: (type, name or id, language) -> data entry."""
    entries = {}
    directory = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    for rtype in directory.entries if directory else []:
        tkey = rtype.id if rtype.name is None else str(rtype.name)
        for rname in rtype.directory.entries:
            nkey = rname.id if rname.name is None else str(rname.name)
            for rlang in rname.directory.entries:
                entries[(tkey, nkey, rlang.id)] = rlang.data.struct
    return entries


RT_ICON, RT_GROUP_ICON = 3, 14


def icon_images(pe):
    """The image data of the executable's icon, the first icon group in the
    resource directory (the one Explorer and the task bar show), in the
    group's order; [] without one."""
    entries = resource_entries(pe)
    group = next((v for k, v in entries.items() if k[0] == RT_GROUP_ICON), None)
    if group is None:
        return []
    raw = pe.get_data(group.OffsetToData, group.Size)
    count = struct.unpack_from("<H", raw, 4)[0]
    images = []
    for i in range(count):
        icon_id = struct.unpack_from("<H", raw, 6 + 14 * i + 12)[0]
        icon = next((v for k, v in entries.items() if k[:2] == (RT_ICON, icon_id)), None)
        images.append(None if icon is None else pe.get_data(icon.OffsetToData, icon.Size))
    return images


def ico_file_images(path):
    """The image data of an .ico file, in its directory's order."""
    with open(path, "rb") as f:
        data = f.read()
    count = struct.unpack_from("<H", data, 4)[0]
    images = []
    for i in range(count):
        size, offset = struct.unpack_from("<II", data, 6 + 16 * i + 8)
        images.append(data[offset:offset + size])
    return images


def manifest_of(pe):
    """The bytes of the manifest Windows reads at start-up (RT_MANIFEST 1,
    language 0x0409), or None."""
    found = resource_entries(pe).get((RT_MANIFEST, 1, 0x0409))
    return None if found is None else pe.get_data(found.OffsetToData, found.Size)


def check_app_manifest(pe, check):
    manifest = manifest_of(pe)
    check(manifest is not None, "application manifest: RT_MANIFEST 1, language 0x0409")
    if manifest is not None:
        check_manifest(manifest, check)


def check_resources(path, version, check):
    pe = read_pe(path)

    check(pe.FILE_HEADER.Machine == 0x14C, "machine is i386 (0x%X)" % pe.FILE_HEADER.Machine)
    check(pe.OPTIONAL_HEADER.Magic == 0x10B, "PE32 (not PE32+)")
    check(pe.OPTIONAL_HEADER.Subsystem == 2,
          "GUI subsystem (%d)" % pe.OPTIONAL_HEADER.Subsystem)

    entries = resource_entries(pe)

    def data_of(struct_):
        return pe.get_data(struct_.OffsetToData, struct_.Size)

    RT_VERSION = 16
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

    check_app_manifest(pe, check)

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
    check_numbers(fv, pv, version, check)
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
        check_strings(tables[0][1], check, version)
    # pefile renders Translation as "0x0804 0x04b0".
    trans = [v for k, v in translations if k == "Translation"]
    norm = [str(v).lower().replace(" ", "") for v in trans]
    check(norm == ["0x08040x04b0"], "Translation 0x0804, 1200 (%s)" % trans)
