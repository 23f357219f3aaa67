#!/usr/bin/env python3
"""Compares two releases (or two builds, or two files) byte for byte, and for
each file that differs names where its first difference lies:

  - in a Windows program: the header field, the section, the resource (type,
    name, language), the signature, or the data appended after the sections
    (the setup program's packed files);
  - in a zip: the first member whose entry (name, order, time, permissions,
    compression) or content differs, and inside a member that is a program,
    where as above;
  - in a text file: the first differing line.

    compare_release.py A B [--ignore GLOB]...

A and B are two folders (every file under either, by its path relative to
it) or two files. --ignore leaves out the paths that match (fnmatch, on the
relative path), e.g. build folders' logs. Prints one line per difference and
a last line "identical: N files" or "differ: N of M files"; exit status 0
when all are identical, 1 when not, 2 on a usage error.
"""
import argparse
import fnmatch
import io
import os
import sys
import zipfile

import pefile

# How many bytes around the first difference are shown.
CONTEXT = 8


def first_difference(a, b):
    """The offset of the first byte that differs, or None when a == b."""
    if a == b:
        return None
    n = min(len(a), len(b))
    # A binary search over slices keeps this fast for large files.
    lo, hi = 0, n
    while hi - lo > 4096:
        mid = (lo + hi) // 2
        if a[lo:mid] == b[lo:mid]:
            lo = mid
        else:
            hi = mid
    for i in range(lo, hi):
        if a[i] != b[i]:
            return i
    return n  # one is a prefix of the other


def _around(data, offset):
    return data[offset:offset + CONTEXT].hex(' ') or '(end of file)'


# -- Windows programs ----------------------------------------------------------

def _field_at(structure, offset):
    """The name of structure's field that holds file offset, or None."""
    start = structure.get_file_offset()
    if not start <= offset < start + structure.sizeof():
        return None
    best = None
    for keys in structure.__keys__:
        name = keys[0]
        at = structure.get_field_absolute_offset(name)
        if at <= offset and (best is None or at >= best[0]):
            best = (at, name)
    return best[1] if best else None


def _resource_at(pe, offset):
    """type/name/language of the resource whose data holds file offset."""
    root = getattr(pe, 'DIRECTORY_ENTRY_RESOURCE', None)
    for rtype in getattr(root, 'entries', []):
        type_name = str(rtype.name) if rtype.name is not None else \
            pefile.RESOURCE_TYPE.get(rtype.id, str(rtype.id))
        for rname in getattr(getattr(rtype, 'directory', None), 'entries', []):
            name = str(rname.name) if rname.name is not None else str(rname.id)
            for rlang in getattr(getattr(rname, 'directory', None), 'entries', []):
                data = rlang.data.struct
                start = pe.get_offset_from_rva(data.OffsetToData)
                if start <= offset < start + data.Size:
                    return '%s %s, language %d' % (type_name.replace('RT_', ''), name, rlang.id)
    return None


def _name(section):
    return section.Name.rstrip(b'\0').decode(errors='replace')


def describe_pe(data, offset):
    """Where offset lies in the Windows program data, or None when data is
    not one."""
    try:
        pe = pefile.PE(data=data, fast_load=True)
    except pefile.PEFormatError:
        return None
    for structure, what in ((pe.DOS_HEADER, 'DOS header'), (pe.FILE_HEADER, 'PE header'),
                            (pe.OPTIONAL_HEADER, 'optional header')):
        field = _field_at(structure, offset)
        if field:
            return '%s, field %s' % (what, field)
    for entry in pe.OPTIONAL_HEADER.DATA_DIRECTORY:
        field = _field_at(entry, offset)
        if field:
            return 'optional header, data directory %s, field %s' % (entry.name, field)
    security = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY['IMAGE_DIRECTORY_ENTRY_SECURITY']]
    # The security directory's address is a file offset.
    if security.Size and security.VirtualAddress <= offset < security.VirtualAddress + security.Size:
        return 'the Authenticode signature'
    for section in pe.sections:
        field = _field_at(section, offset)
        if field:
            return 'section table, %s, field %s' % (_name(section), field)
    end = 0
    for section in pe.sections:
        start, size = section.PointerToRawData, section.SizeOfRawData
        end = max(end, start + size)
        if start <= offset < start + size:
            name = _name(section)
            where = 'section %s, +0x%x' % (name, offset - start)
            if name == '.rsrc':
                pe.parse_data_directories(
                    directories=[pefile.DIRECTORY_ENTRY['IMAGE_DIRECTORY_ENTRY_RESOURCE']])
                resource = _resource_at(pe, offset)
                if resource:
                    where += ', resource ' + resource
            return where
    if offset >= end:
        return 'the data after the sections (+0x%x; a setup program\'s packed files)' % (offset - end)
    return 'the headers\' padding'


# -- zips -----------------------------------------------------------------------

def _entry(info):
    return {'time': info.date_time, 'permissions': oct(info.external_attr >> 16),
            'attributes': hex(info.external_attr & 0xffff), 'system': info.create_system,
            'compression': info.compress_type, 'extra': info.extra.hex(), 'comment': info.comment}


def describe_zip(a, b):
    """Where zips a and b first differ, or None when either is not a zip."""
    try:
        za, zb = zipfile.ZipFile(io.BytesIO(a)), zipfile.ZipFile(io.BytesIO(b))
    except zipfile.BadZipFile:
        return None
    names_a, names_b = za.namelist(), zb.namelist()
    for i, (name_a, name_b) in enumerate(zip(names_a, names_b)):
        if name_a != name_b:
            return 'member %d: %s against %s (another name or order)' % (i + 1, name_a, name_b)
    if len(names_a) != len(names_b):
        extra = (names_a if len(names_a) > len(names_b) else names_b)[min(len(names_a), len(names_b))]
        return 'member %s is in one zip only' % extra
    for info_a, info_b in zip(za.infolist(), zb.infolist()):
        entry_a, entry_b = _entry(info_a), _entry(info_b)
        for key in entry_a:
            if entry_a[key] != entry_b[key]:
                return 'member %s: its %s, %s against %s' % (info_a.filename, key, entry_a[key], entry_b[key])
        data_a, data_b = za.read(info_a), zb.read(info_b)
        if data_a != data_b:
            return 'member %s: %s' % (info_a.filename, describe(info_a.filename, data_a, data_b))
    if za.comment != zb.comment:
        return 'the zip\'s comment'
    return 'the zip\'s structure (offset 0x%x), the members being equal' % first_difference(a, b)


# -- any file -------------------------------------------------------------------

def describe_text(a, b):
    try:
        lines_a, lines_b = a.decode('utf-8').splitlines(), b.decode('utf-8').splitlines()
    except UnicodeDecodeError:
        return None
    for number, (line_a, line_b) in enumerate(zip(lines_a, lines_b), 1):
        if line_a != line_b:
            return 'line %d: %r against %r' % (number, line_a[:120], line_b[:120])
    if len(lines_a) != len(lines_b):
        return 'one has %d lines, the other %d' % (len(lines_a), len(lines_b))
    return None  # only the line ends differ


def describe(name, a, b):
    """One line: where a and b first differ (they do)."""
    offset = first_difference(a, b)
    head = 'sizes %d and %d, first difference at offset 0x%x (%s | %s)' % (
        len(a), len(b), offset, _around(a, offset), _around(b, offset))
    where = None
    if a[:2] == b'MZ':
        where = describe_pe(a, offset)
        if where == 'optional header, field CheckSum':
            # The checksum follows from every other byte: say where those differ.
            rest = first_difference(a[offset + 4:], b[offset + 4:])
            if rest is not None:
                rest += offset + 4
                where += '; the next difference at 0x%x: %s' % (rest, describe_pe(a, rest))
    elif a[:4] == b'PK\3\4':
        where = describe_zip(a, b)
    elif b'\0' not in a[:4096]:
        where = describe_text(a, b)
    return head + (': ' + where if where else '')


def files_under(root, ignore):
    found = {}
    for folder, dirs, names in os.walk(root):
        dirs.sort()
        for name in names:
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, root)
            if not any(fnmatch.fnmatch(relative, pattern) for pattern in ignore):
                found[relative] = path
    return found


def compare(a, b, ignore=(), out=sys.stdout):
    """Prints the differences between a and b (folders or files); returns
    the number of files that differ."""
    if os.path.isdir(a) and os.path.isdir(b):
        files_a, files_b = files_under(a, ignore), files_under(b, ignore)
    elif os.path.isfile(a) and os.path.isfile(b):
        files_a, files_b = {os.path.basename(a): a}, {os.path.basename(a): b}
    else:
        raise ValueError('compare two folders or two files: %s, %s' % (a, b))
    differ = 0
    for relative in sorted(set(files_a) | set(files_b)):
        if relative not in files_b or relative not in files_a:
            print('%s: only in %s' % (relative, a if relative in files_a else b), file=out)
            differ += 1
            continue
        with open(files_a[relative], 'rb') as fa, open(files_b[relative], 'rb') as fb:
            data_a, data_b = fa.read(), fb.read()
        if data_a != data_b:
            print('%s: %s' % (relative, describe(relative, data_a, data_b)), file=out)
            differ += 1
    total = len(set(files_a) | set(files_b))
    print('differ: %d of %d files' % (differ, total) if differ else 'identical: %d files' % total, file=out)
    return differ


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('a')
    parser.add_argument('b')
    parser.add_argument('--ignore', action='append', default=[])
    args = parser.parse_args(argv)
    try:
        return 1 if compare(args.a, args.b, args.ignore) else 0
    except ValueError as error:
        print('compare_release.py: %s' % error, file=sys.stderr)
        return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
