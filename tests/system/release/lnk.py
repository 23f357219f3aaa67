"""Reads the target, the arguments and the icon of a Windows shortcut (.lnk,
the Shell Link format)."""
import collections
import struct

Shortcut = collections.namedtuple("Shortcut", "target arguments icon")

HAS_IDLIST, HAS_LINKINFO, HAS_NAME, HAS_RELPATH, HAS_WORKDIR, HAS_ARGS, HAS_ICON, UNICODE = (
    0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80)


def c_string(buf, off, wide):
    if wide:
        end = off
        while buf[end:end + 2] != b"\0\0":
            end += 2
        return buf[off:end].decode("utf-16-le")
    return buf[off:buf.index(b"\0", off)].decode("latin-1")


def parse(buf):
    size, = struct.unpack_from("<I", buf, 0)
    if size != 0x4C:
        raise ValueError("not a shell link")
    flags, = struct.unpack_from("<I", buf, 0x14)
    icon_index, = struct.unpack_from("<i", buf, 0x38)
    off = 0x4C
    if flags & HAS_IDLIST:
        off += 2 + struct.unpack_from("<H", buf, off)[0]
    target = ""
    if flags & HAS_LINKINFO:
        info_size, header_size, _info_flags, _vol, base = struct.unpack_from("<IIIII", buf, off)
        if header_size >= 0x24:
            base_w, = struct.unpack_from("<I", buf, off + 0x1C)
            target = c_string(buf, off + base_w, True)
        elif base:
            target = c_string(buf, off + base, False)
        off += info_size
    strings = {}
    for flag in (HAS_NAME, HAS_RELPATH, HAS_WORKDIR, HAS_ARGS, HAS_ICON):
        if flags & flag:
            count, = struct.unpack_from("<H", buf, off)
            off += 2
            width = 2 if flags & UNICODE else 1
            raw = buf[off:off + count * width]
            # Some writers (wine's) count the terminating NUL too.
            strings[flag] = raw.decode("utf-16-le" if width == 2 else "latin-1").rstrip("\0")
            off += count * width
    return Shortcut(target or strings.get(HAS_RELPATH, ""), strings.get(HAS_ARGS, ""),
                    "%s,%d" % (strings.get(HAS_ICON, ""), icon_index))


def read_shortcut(path):
    """The Shortcut at path; its icon as "icon path,index"."""
    with open(path, "rb") as f:
        return parse(f.read())


def read(path):
    """(target, "icon path,index") of the shortcut at path."""
    link = read_shortcut(path)
    return link.target, link.icon
