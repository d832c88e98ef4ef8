#!/usr/bin/env python3
"""Draws the program icon and writes it as a multi-size .ico of PNG images,
or as an icon theme folder.

Usage: make_icon.py OUT.ico [OUT.png]
       make_icon.py --theme DIR NAME   (DIR/NxN/apps/NAME.png and DIR/scalable/apps/NAME.svg)
The mark: a rounded violet square holding a white ledger "L" with a rule.
"""
import os
import struct
import sys
import zlib

ACCENT = (91, 72, 204)
SIZES = (16, 24, 32, 48, 64, 128, 256)
SUPERSAMPLE = 4


CORNER = 0.22
# The white parts of the mark, as (left, top, right, bottom) in unit coordinates.
MARK = ((0.30, 0.22, 0.44, 0.78), (0.30, 0.64, 0.72, 0.78), (0.52, 0.22, 0.72, 0.30))


def inside(x, y):
    """Shape test in unit coordinates (0..1): 0 outside, 1 white, 2 accent."""
    r = CORNER
    cx = min(max(x, r), 1 - r)
    cy = min(max(y, r), 1 - r)
    if (x - cx) ** 2 + (y - cy) ** 2 > r * r:
        return 0
    # The "L": a stem and a foot, plus a thin rule like a ledger line.
    for left, top, right, bottom in MARK:
        if left <= x <= right and top <= y <= bottom:
            return 1
    return 2


def render(size):
    rows = []
    n = SUPERSAMPLE
    for py in range(size):
        row = bytearray([0])  # PNG filter type: none
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(n):
                for sx in range(n):
                    kind = inside((px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size)
                    if kind:
                        colour = (255, 255, 255) if kind == 1 else ACCENT
                        for i in range(3):
                            acc[i] += colour[i]
                        acc[3] += 255
            samples = n * n
            alpha = acc[3] // samples
            if alpha:
                covered = acc[3] // 255
                row += bytes(acc[i] // covered for i in range(3)) + bytes([alpha])
            else:
                row += b"\0\0\0\0"
        rows.append(bytes(row))
    return png(size, b"".join(rows))


def png(size, raw):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def ico(images):
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for size, data in images:
        dim = 0 if size == 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset + len(body))
        body += data
    return out + body


def svg():
    unit = 128
    parts = [
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{unit}" height="{unit}" viewBox="0 0 {unit} {unit}">',
        f'<rect width="{unit}" height="{unit}" rx="{CORNER * unit:g}" fill="#{ACCENT[0]:02x}{ACCENT[1]:02x}{ACCENT[2]:02x}"/>',
    ]
    for left, top, right, bottom in MARK:
        parts.append(
            f'<rect x="{left * unit:g}" y="{top * unit:g}" width="{(right - left) * unit:g}" '
            f'height="{(bottom - top) * unit:g}" fill="#ffffff"/>'
        )
    parts.append("</svg>\n")
    return "\n".join(parts)


def theme(folder, name):
    for size in SIZES:
        target = os.path.join(folder, f"{size}x{size}", "apps")
        os.makedirs(target, exist_ok=True)
        with open(os.path.join(target, name + ".png"), "wb") as f:
            f.write(render(size))
    target = os.path.join(folder, "scalable", "apps")
    os.makedirs(target, exist_ok=True)
    with open(os.path.join(target, name + ".svg"), "w") as f:
        f.write(svg())


def main():
    if sys.argv[1] == "--theme":
        theme(sys.argv[2], sys.argv[3])
        return
    images = [(s, render(s)) for s in SIZES]
    with open(sys.argv[1], "wb") as f:
        f.write(ico(images))
    if len(sys.argv) > 2:
        with open(sys.argv[2], "wb") as f:
            f.write(dict(images)[256])


if __name__ == "__main__":
    main()
