#!/usr/bin/env python3
"""Draws the program icon of Velmaro Survey Report and writes it as a
multi-size Windows icon.

    make_icon.py [ICO] [--png DIR]

ICO defaults to velmaro.ico beside this script. With --png, every size is also
written as DIR/velmaro-<size>.png, for looking at. The picture: a GNSS receiver
on a survey pole with a tripod, its signal above it and the surveyed point
below, white and amber on a blue rounded square.

The shapes are signed distance functions in a unit square (y grows downwards);
each pixel takes a shape's colour by how much of the pixel the shape covers, so
the edges are smooth at every size without supersampling. Sizes up to 48 px are
stored as 32-bit bitmaps (with the AND mask older readers want), the 256 px one
as PNG, as Windows itself stores its icons. Only the standard library is used
and the output is the same byte for byte on every run.
"""
import argparse
import math
import os
import struct
import sys
import zlib

SIZES = (16, 24, 32, 48, 256)

BLUE_TOP = (0x22, 0x8B, 0xD0)
BLUE_BOTTOM = (0x0B, 0x4A, 0x86)
WHITE = (0xFF, 0xFF, 0xFF)
AMBER = (0xFF, 0xB3, 0x2E)
SHADOW = (0x06, 0x2C, 0x55)


# --- Signed distances (negative inside) -------------------------------------------

def rounded_box(x, y, cx, cy, half_w, half_h, radius):
    qx = abs(x - cx) - half_w + radius
    qy = abs(y - cy) - half_h + radius
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def circle(x, y, cx, cy, r):
    return math.hypot(x - cx, y - cy) - r


def segment(x, y, ax, ay, bx, by, half_width):
    px, py = x - ax, y - ay
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, (px * dx + py * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - dx * t, py - dy * t) - half_width


def upper_arc(x, y, cx, cy, r, half_width, half_angle):
    """A ring of radius r around (cx, cy), kept within half_angle of straight up,
    with round ends."""
    ex = math.sin(half_angle) * r
    ey = -math.cos(half_angle) * r
    angle = math.atan2(x - cx, -(y - cy))
    if abs(angle) <= half_angle:
        return abs(math.hypot(x - cx, y - cy) - r) - half_width
    return min(math.hypot(x - (cx + ex), y - (cy + ey)),
               math.hypot(x - (cx - ex), y - (cy + ey))) - half_width


# --- The picture --------------------------------------------------------------------

def layers(size):
    """The shapes of one size, back to front: (distance function, colour,
    is_background). Small sizes leave out the details they cannot show."""
    small = size <= 24
    # Strokes keep at least about 1.3 pixels at the smallest sizes.
    stroke = max(0.032, 0.65 / size)
    inset = 0.5 / size if size <= 32 else 0.02
    radius = 0.2

    def background(x, y):
        return rounded_box(x, y, 0.5, 0.5, 0.5 - inset, 0.5 - inset, radius)

    # The surveyed point on the ground: an amber disc with a white rim.
    mark_y = 0.85
    mark_r = 0.07 if not small else 0.09

    def mark_rim(x, y):
        return circle(x, y, 0.5, mark_y, mark_r + stroke * 0.9)

    def mark(x, y):
        return circle(x, y, 0.5, mark_y, mark_r)

    # Pole and tripod legs.
    head_y = 0.43
    def pole(x, y):
        return segment(x, y, 0.5, head_y, 0.5, mark_y - mark_r - stroke, stroke * 1.05)

    def legs(x, y):
        top = (0.5, head_y + 0.06)
        return min(segment(x, y, top[0], top[1], 0.25, 0.88, stroke),
                   segment(x, y, top[0], top[1], 0.75, 0.88, stroke))

    # The receiver: a dome over a flat base.
    def receiver(x, y):
        dome = max(circle(x, y, 0.5, head_y, 0.17), y - head_y)
        base = rounded_box(x, y, 0.5, head_y + 0.015, 0.19, 0.032, 0.03)
        return min(dome, base)

    # Its signal: two amber arcs above.
    def signal(x, y):
        d = upper_arc(x, y, 0.5, head_y - 0.03, 0.24, stroke * 0.95, math.radians(40))
        if not small:
            d = min(d, upper_arc(x, y, 0.5, head_y - 0.03, 0.33, stroke * 0.95, math.radians(36)))
        return d

    shapes = [(background, None, True)]
    if size >= 32:
        # A soft shadow under the white parts keeps them apart from the blue.
        def shade(x, y):
            off = 1.2 / size
            return min(legs(x - off, y - off), pole(x - off, y - off), receiver(x - off, y - off)) - 0.004
        shapes.append((shade, SHADOW, False))
    shapes += [
        (legs, WHITE, False),
        (pole, WHITE, False),
        (mark_rim, WHITE, False),
        (mark, AMBER, False),
        (receiver, WHITE, False),
        (signal, AMBER, False),
    ]
    return shapes


def coverage(distance, pixel):
    """The part of a pixel a shape covers, from the signed distance at its centre."""
    return max(0.0, min(1.0, 0.5 - distance / pixel))


def render(size):
    """RGBA rows, top row first, straight (not premultiplied) alpha."""
    pixel = 1.0 / size
    shapes = layers(size)
    rows = []
    for j in range(size):
        y = (j + 0.5) * pixel
        row = bytearray()
        t = j / max(1, size - 1)
        top = tuple(BLUE_TOP[k] + (BLUE_BOTTOM[k] - BLUE_TOP[k]) * t for k in range(3))
        for i in range(size):
            x = (i + 0.5) * pixel
            alpha = 0.0
            colour = [0.0, 0.0, 0.0]
            for fn, paint, is_background in shapes:
                a = coverage(fn(x, y), pixel)
                if is_background:
                    alpha = a
                    colour = list(top)
                    continue
                if a <= 0.0:
                    continue
                # Everything in front of the background stays inside its square.
                colour = [colour[k] * (1.0 - a) + paint[k] * a for k in range(3)]
            row += bytes((round(colour[0]), round(colour[1]), round(colour[2]), round(alpha * 255)))
        rows.append(bytes(row))
    return rows


# --- File formats -------------------------------------------------------------------

def png_bytes(rows, size):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def bmp_bytes(rows, size):
    """A 32-bit icon bitmap: the header's height counts the XOR and AND images
    together; rows run bottom-up, pixels as BGRA; the AND mask marks the fully
    transparent pixels, each row padded to 32 bits."""
    mask_stride = ((size + 31) // 32) * 4
    pixels = bytearray()
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for i in range(size):
            r, g, b, a = row[4 * i:4 * i + 4]
            pixels += bytes((b, g, r, a))
            if a == 0:
                bits[i // 8] |= 0x80 >> (i % 8)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    return header + bytes(pixels) + bytes(mask)


def ico_bytes(images):
    """images: (size, data) pairs, smallest first."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for size, data in images:
        dim = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
        body += data
    return out + body


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("ico", nargs="?", default=os.path.join(here, "velmaro.ico"))
    ap.add_argument("--png", metavar="DIR", help="also write every size as a PNG into DIR")
    args = ap.parse_args()

    images = []
    for size in SIZES:
        rows = render(size)
        images.append((size, png_bytes(rows, size) if size >= 256 else bmp_bytes(rows, size)))
        if args.png:
            os.makedirs(args.png, exist_ok=True)
            with open(os.path.join(args.png, "velmaro-%d.png" % size), "wb") as f:
                f.write(png_bytes(rows, size))
    data = ico_bytes(images)
    tmp = args.ico + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, args.ico)
    print(args.ico)
    return 0


if __name__ == "__main__":
    sys.exit(main())
