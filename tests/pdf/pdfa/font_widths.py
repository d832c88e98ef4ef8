#!/usr/bin/env python3
"""How far a font's advance widths stray from our core-font width table.

    font_widths.py [--max N] CORE-FONT=FONT-FILE ...

For each pair (Helvetica=/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf)
it reads the font's cmap and hmtx tables (TrueType or OpenType), scales the
advance of every WinAnsiEncoding character to 1/1000 em and compares it with
the width src/services/pdf/core_font_widths.cpp gives. It prints each
difference and the largest one per font, and exits 1 when one is above N
(default 0): a replacement font that is drawn in place of a core font must
keep our line breaks.
"""

import os
import re
import struct
import sys

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
TABLE = os.path.join(SOURCE, "src", "services", "pdf", "core_font_widths.cpp")


def core_widths(path=TABLE):
    """core font name → its 256 widths, read from the generated C++ table."""
    with open(path, encoding="utf-8") as f:
        source = f.read()
    fonts = {}
    for m in re.finditer(r'\{"([^"]+)",\s*\{([^}]*)\}', source):
        fonts[m.group(1)] = [int(n) for n in re.findall(r"\d+", m.group(2))]
    return fonts


def tables(data):
    count = struct.unpack(">H", data[4:6])[0]
    found = {}
    for i in range(count):
        tag, _, offset, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        found[tag.decode("latin-1")] = data[offset:offset + length]
    return found


def unicode_cmap(cmap):
    """code point → glyph index from a format 4 or 12 Unicode subtable."""
    count = struct.unpack(">H", cmap[2:4])[0]
    best = None
    for i in range(count):
        platform, encoding, offset = struct.unpack(">HHI", cmap[4 + 8 * i:12 + 8 * i])
        fmt = struct.unpack(">H", cmap[offset:offset + 2])[0]
        if (platform, encoding) in ((3, 1), (3, 10), (0, 3), (0, 4)) and fmt in (4, 12):
            if best is None or fmt == 12:
                best = (fmt, offset)
    if best is None:
        raise ValueError("the font has no Unicode cmap")
    fmt, offset = best
    glyphs = {}
    if fmt == 4:
        segs = struct.unpack(">H", cmap[offset + 6:offset + 8])[0] // 2
        base = offset + 14
        ends = struct.unpack(f">{segs}H", cmap[base:base + 2 * segs])
        starts = struct.unpack(f">{segs}H", cmap[base + 2 * segs + 2:base + 4 * segs + 2])
        deltas = struct.unpack(f">{segs}h", cmap[base + 4 * segs + 2:base + 6 * segs + 2])
        range_base = base + 6 * segs + 2
        ranges = struct.unpack(f">{segs}H", cmap[range_base:range_base + 2 * segs])
        for s in range(segs):
            for c in range(starts[s], ends[s] + 1):
                if c == 0xFFFF:
                    continue
                if ranges[s] == 0:
                    g = (c + deltas[s]) & 0xFFFF
                else:
                    at = range_base + 2 * s + ranges[s] + 2 * (c - starts[s])
                    g = struct.unpack(">H", cmap[at:at + 2])[0]
                    g = (g + deltas[s]) & 0xFFFF if g else 0
                if g:
                    glyphs[c] = g
    else:
        groups = struct.unpack(">I", cmap[offset + 12:offset + 16])[0]
        for i in range(groups):
            start, end, glyph = struct.unpack(">III", cmap[offset + 16 + 12 * i:offset + 28 + 12 * i])
            for c in range(start, end + 1):
                glyphs[c] = glyph + c - start
    return glyphs


def advance_widths(path):
    """code point → advance width in 1/1000 em."""
    with open(path, "rb") as f:
        t = tables(f.read())
    units = struct.unpack(">H", t["head"][18:20])[0]
    metrics = struct.unpack(">H", t["hhea"][34:36])[0]
    hmtx = t["hmtx"]
    advances = [struct.unpack(">H", hmtx[4 * i:4 * i + 2])[0] for i in range(metrics)]
    widths = {}
    for c, g in unicode_cmap(t["cmap"]).items():
        adv = advances[min(g, metrics - 1)]
        widths[c] = int(adv * 1000 / units + 0.5)
    return widths


def differences(core, font_path):
    """(byte, character, table width, font width) for every WinAnsi byte whose widths differ."""
    widths = advance_widths(font_path)
    out = []
    for byte in [*range(32, 127), *range(128, 256)]:
        try:
            ch = bytes([byte]).decode("cp1252")
        except UnicodeDecodeError:
            continue  # no character: the table's width there is a placeholder
        got = widths.get(ord(ch))
        if got != core[byte]:
            out.append((byte, ch, core[byte], got))
    return out


def main(argv):
    args = argv[1:]
    limit = 0
    if args[:1] == ["--max"]:
        limit, args = int(args[1]), args[2:]
    if not args:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    table = core_widths()
    worst_overall = 0
    for pair in args:
        core_name, _, path = pair.partition("=")
        diffs = differences(table[core_name], path)
        worst = max((abs(a - (b or 0)) for _, _, a, b in diffs), default=0)
        worst_overall = max(worst_overall, worst)
        for byte, ch, want, got in diffs:
            print(f"{core_name} 0x{byte:02X} {ch!r}: table {want}, {os.path.basename(path)} {got}")
        print(f"{core_name} ← {os.path.basename(path)}: {len(diffs)} differ, largest {worst}")
    return 1 if worst_overall > limit else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
