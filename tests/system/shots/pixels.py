"""Small image readers and a PNG writer for the end-to-end checks.

Only the formats of the launcher's artwork: 8-bit PNG (RGB or RGBA,
non-interlaced) and uncompressed 24/32-bit BMP. Standard library only, so
the suite needs no imaging package.
"""

import struct
import zlib


class Image:
    """Pixels as rows of (r, g, b, a) tuples."""

    def __init__(self, width, height, rows):
        self.width = width
        self.height = height
        self.rows = rows

    def pixel(self, x, y):
        return self.rows[y][x]

    def rgb(self, x, y):
        return self.rows[y][x][:3]


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read_png(path):
    with open(path, 'rb') as f:
        data = f.read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise ValueError('%s: not a PNG file' % path)
    pos = 8
    idat = b''
    width = height = depth = ctype = interlace = None
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b'IHDR':
            width, height, depth, ctype, _, _, interlace = struct.unpack('>IIBBBBB', body)
        elif kind == b'IDAT':
            idat += body
        elif kind == b'IEND':
            break
    if depth != 8 or ctype not in (2, 6) or interlace != 0:
        raise ValueError('%s: only 8-bit RGB/RGBA non-interlaced PNG is read' % path)
    bpp = 4 if ctype == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * bpp
    prev = bytearray(stride)
    rows = []
    pos = 0
    for _ in range(height):
        ftype = raw[pos]
        line = bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        if ftype == 1:
            for i in range(bpp, stride):
                line[i] = (line[i] + line[i - bpp]) & 0xFF
        elif ftype == 2:
            for i in range(stride):
                line[i] = (line[i] + prev[i]) & 0xFF
        elif ftype == 3:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + ((left + prev[i]) >> 1)) & 0xFF
        elif ftype == 4:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                upleft = prev[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + _paeth(left, prev[i], upleft)) & 0xFF
        prev = line
        if bpp == 4:
            rows.append([tuple(line[i:i + 4]) for i in range(0, stride, 4)])
        else:
            rows.append([tuple(line[i:i + 3]) + (255,) for i in range(0, stride, 3)])
    return Image(width, height, rows)


def read_bmp(path):
    with open(path, 'rb') as f:
        data = f.read()
    if data[:2] != b'BM':
        raise ValueError('%s: not a BMP file' % path)
    offset = struct.unpack_from('<I', data, 10)[0]
    width, height, _, bits, compression = struct.unpack_from('<iiHHI', data, 18)
    if bits not in (24, 32) or compression not in (0, 3):
        raise ValueError('%s: only uncompressed 24/32-bit BMP is read' % path)
    bpp = bits // 8
    stride = (width * bpp + 3) & ~3
    bottom_up = height > 0
    height = abs(height)
    rows = []
    for y in range(height):
        src = height - 1 - y if bottom_up else y
        start = offset + src * stride
        line = data[start:start + width * bpp]
        rows.append([(line[i + 2], line[i + 1], line[i], 255) for i in range(0, width * bpp, bpp)])
    return Image(width, height, rows)


def read_image(path):
    return read_bmp(path) if path.lower().endswith('.bmp') else read_png(path)


def write_png(path, image):
    raw = bytearray()
    for row in image.rows:
        raw.append(0)
        for r, g, b, _a in row:
            raw += bytes((r, g, b))

    def chunk(kind, body):
        return (struct.pack('>I', len(body)) + kind + body
                + struct.pack('>I', zlib.crc32(kind + body) & 0xFFFFFFFF))

    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n')
        f.write(chunk(b'IHDR', struct.pack('>IIBBBBB', image.width, image.height, 8, 2, 0, 0, 0)))
        f.write(chunk(b'IDAT', zlib.compress(bytes(raw), 9)))
        f.write(chunk(b'IEND', b''))


def parse_colour(text):
    text = text.lstrip('#')
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


def distance(a, b):
    return max(abs(int(x) - int(y)) for x, y in zip(a[:3], b[:3]))


class StretchedMatch:
    """Where a picture, stretched to width x height, was looked for at the
    top-left corner of a shot, and how well it matched: the share of sample
    points within tolerance and the mean distance there."""

    def __init__(self, width, height, share, mean):
        self.width, self.height, self.share, self.mean = width, height, share, mean

    def __repr__(self):
        return '%d x %d: %.1f %% of the samples match, mean distance %.1f' % (
            self.width, self.height, 100 * self.share, self.mean)


def _stretched_error(shot, picture, width, height, step, reach):
    """Distances at every step-th point of a width x height area of shot
    from picture stretched to that size. Each point takes the nearest colour
    of the picture's pixels within reach of where it maps to, so the
    stretcher's rounding and smoothing at sharp edges do not count."""
    errors = []
    for y in range(step // 2, height, step):
        py = y * picture.height // height
        for x in range(step // 2, width, step):
            px = x * picture.width // width
            got = shot.rgb(x, y)
            errors.append(min(
                distance(got, picture.rgb(min(max(px + dx, 0), picture.width - 1),
                                          min(max(py + dy, 0), picture.height - 1)))
                for dx in range(-reach, reach + 1) for dy in range(-reach, reach + 1)))
    return errors


def find_stretched(shot, picture, widths, heights, tolerance=24):
    """The best match of picture, stretched to one of widths x heights, at the
    top-left corner of shot (an Image). The size is chosen on a coarse grid,
    then judged on a fine one."""
    sizes = [(w, h) for w in widths for h in heights if w <= shot.width and h <= shot.height]
    if not sizes:
        return None
    width, height = min(sizes, key=lambda size: sum(
        _stretched_error(shot, picture, size[0], size[1], 16, 0)))
    errors = _stretched_error(shot, picture, width, height, 3, 1)
    return StretchedMatch(width, height, sum(e <= tolerance for e in errors) / len(errors),
                          sum(errors) / len(errors))
