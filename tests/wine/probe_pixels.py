#!/usr/bin/python3
"""Probes pixels of a window screenshot against the artwork and the Linux build.

Usage:
  probe_pixels.py SHOT.ppm ART_DIR [--ref REF.ppm]

SHOT.ppm (and REF.ppm) are binary PPM (P6) images of the main window,
1000 x 600. ART_DIR holds the bundle's images converted to PPM under their
base names (CH_Main.ppm, Btn_Normal.ppm, OptionMenu_Normal.ppm,
Min_Normal.ppm, close_normal.ppm). Every probe is compared with the pixel of
the image that the window's style sheets place there, and, with --ref, with
the same pixel of the Linux build's window. The probes avoid text, whose
rendering depends on the fonts of the platform.

Prints one line per probe ("PASS ..." / "FAIL ...") and exits 1 on a failure.
"""
import os
import sys

# Where the images lie in the window (style sheets of the main window).
LAYERS = {
    "CH_Main": (0, 0),
    "OptionMenu_Normal": (10, 0),
    "Min_Normal": (940, 10),
    "close_normal": (970, 10),
}
BUTTONS = [(100, 420), (410, 420), (720, 420), (100, 495), (410, 495), (720, 495)]

# name, x, y, image the pixel comes from, fixed colour the artwork promises
PROBES = [
    ("title strip", 300, 20, "CH_Main", "#1E1E1E"),
    ("title strip", 700, 30, "CH_Main", "#1E1E1E"),
    ("options button, bar", 30, 20, "OptionMenu_Normal", None),
    ("options button, background", 20, 10, "OptionMenu_Normal", "#1E1E1E"),
    ("minimise button, bar", 950, 20, "Min_Normal", None),
    ("close button, centre", 980, 20, "close_normal", None),
    ("close button, corner", 972, 12, "close_normal", "#1E1E1E"),
    ("logo", 498, 192, "CH_Main", None),
    ("logo, lettering", 446, 240, "CH_Main", None),
    ("body left of the logo", 200, 200, "CH_Main", None),
    ("body right of the logo", 820, 100, "CH_Main", None),
    ("model panel, left", 40, 410, "CH_Main", None),
    ("model panel, right", 960, 560, "CH_Main", None),
    ("between two buttons", 340, 452, "CH_Main", None),
]
for i, (bx, by) in enumerate(BUTTONS):
    PROBES.append(("model button %d face, left" % (i + 1), bx + 12, by + 32, "Btn_Normal", "#666668"))
    PROBES.append(("model button %d face, right" % (i + 1), bx + 160, by + 32, "Btn_Normal", "#666668"))

TOLERANCE = 10


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields = []
    i = 0
    while len(fields) < 4:
        while data[i:i + 1].isspace():
            i += 1
        if data[i:i + 1] == b"#":
            while data[i:i + 1] not in (b"\n", b""):
                i += 1
            continue
        j = i
        while not data[j:j + 1].isspace():
            j += 1
        fields.append(data[i:j])
        i = j
    if fields[0] != b"P6" or int(fields[3]) != 255:
        raise SystemExit("%s: not an 8-bit binary PPM" % path)
    return int(fields[1]), int(fields[2]), data[i + 1:]


def pixel(img, x, y):
    w, _h, px = img
    o = (y * w + x) * 3
    return tuple(px[o:o + 3])


def hexc(c):
    return "#%02X%02X%02X" % c


def close(a, b, tol=TOLERANCE):
    return all(abs(p - q) <= tol for p, q in zip(a, b))


def main(argv):
    args = list(argv)
    ref = None
    if "--ref" in args:
        k = args.index("--ref")
        ref = read_ppm(args[k + 1])
        del args[k:k + 2]
    if len(args) != 2:
        raise SystemExit(__doc__)
    shot = read_ppm(args[0])
    art_dir = args[1]
    art = {}
    for name in list(LAYERS) + ["Btn_Normal"]:
        path = os.path.join(art_dir, name + ".ppm")
        if os.path.exists(path):
            art[name] = read_ppm(path)

    if (shot[0], shot[1]) != (1000, 600):
        print("FAIL screenshot is %dx%d, not 1000x600" % (shot[0], shot[1]))
        return 1
    if ref is not None and (ref[0], ref[1]) != (1000, 600):
        print("INFO Linux screenshot is %dx%d; not used" % (ref[0], ref[1]))
        ref = None

    failures = 0
    for name, x, y, image, fixed in PROBES:
        got = pixel(shot, x, y)
        ok = True
        notes = []
        if image in art:
            if image == "Btn_Normal":
                bx, by = next(b for b in BUTTONS if b[0] <= x < b[0] + 172 and b[1] <= y < b[1] + 64)
                want = pixel(art[image], x - bx, y - by)
            else:
                ox, oy = LAYERS[image]
                want = pixel(art[image], x - ox, y - oy)
            ok &= close(got, want)
            notes.append("%s %s" % (image, hexc(want)))
        if fixed is not None:
            fc = tuple(int(fixed[k:k + 2], 16) for k in (1, 3, 5))
            ok &= close(got, fc)
            notes.append("artwork %s" % fixed)
        if ref is not None:
            rc = pixel(ref, x, y)
            ok &= close(got, rc)
            notes.append("Linux %s" % hexc(rc))
        print("%s pixel (%d,%d) %s: %s [%s]" % ("PASS" if ok else "FAIL", x, y, name, hexc(got), ", ".join(notes)))
        failures += 0 if ok else 1

    if ref is not None:
        # For information only: text is drawn with other fonts, so some pixels
        # always differ; the share and the bounding box say where.
        w, h = shot[0], shot[1]
        a, b = shot[2], ref[2]
        diff = 0
        box = [w, h, -1, -1]
        for y in range(h):
            row = y * w * 3
            for x in range(w):
                o = row + x * 3
                if abs(a[o] - b[o]) > TOLERANCE or abs(a[o + 1] - b[o + 1]) > TOLERANCE \
                        or abs(a[o + 2] - b[o + 2]) > TOLERANCE:
                    diff += 1
                    box = [min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y)]
        where = "nowhere" if diff == 0 else "within x %d-%d, y %d-%d" % (box[0], box[2], box[1], box[3])
        print("INFO %.2f%% of the window's pixels differ from the Linux build by more than %d per channel (%s)"
              % (100.0 * diff / (w * h), TOLERANCE, where))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
