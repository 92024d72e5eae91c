#!/usr/bin/python3
"""Writes the advance widths of the workbook font (Calibri, whose metrics Carlito shares) as a
C++ table, for fitting columns the way a spreadsheet program measures them:

    scripts/font_widths.py /usr/share/fonts/truetype/crosextra/Carlito-{Regular,Bold}.ttf \
        > src/xlsx/values/FontWidths.inc

The fonts come with Debian's fonts-crosextra-carlito. Each table holds, for each code point of
the ranges below, its advance in font units (0 where the font has no glyph); the units per em
come first.
"""
import struct
import sys

RANGES = [(0x20, 0x250), (0x370, 0x530), (0x2000, 0x2070), (0x20A0, 0x20C0), (0x2200, 0x2270)]


def tables_of(data):
    count = struct.unpack_from(">H", data, 4)[0]
    tables = {}
    for i in range(count):
        tag, _, offset, length = struct.unpack_from(">4sIII", data, 12 + 16 * i)
        tables[tag.decode("latin-1")] = (offset, length)
    return tables


def cmap_of(data, offset):
    """Code point -> glyph, from the Unicode subtable (format 4 or 12)."""
    count = struct.unpack_from(">H", data, offset + 2)[0]
    best = None
    for i in range(count):
        platform, encoding, sub = struct.unpack_from(">HHI", data, offset + 4 + 8 * i)
        form = struct.unpack_from(">H", data, offset + sub)[0]
        if platform == 3 and encoding in (1, 10) and form in (4, 12):
            if best is None or form == 12:
                best = (form, offset + sub)
    form, at = best
    glyphs = {}
    if form == 12:
        groups = struct.unpack_from(">I", data, at + 12)[0]
        for g in range(groups):
            start, end, glyph = struct.unpack_from(">III", data, at + 16 + 12 * g)
            for c in range(start, end + 1):
                glyphs[c] = glyph + c - start
        return glyphs
    segments = struct.unpack_from(">H", data, at + 6)[0] // 2
    ends = struct.unpack_from(">%dH" % segments, data, at + 14)
    starts = struct.unpack_from(">%dH" % segments, data, at + 16 + 2 * segments)
    deltas = struct.unpack_from(">%dh" % segments, data, at + 16 + 4 * segments)
    range_at = at + 16 + 6 * segments
    offsets = struct.unpack_from(">%dH" % segments, data, range_at)
    for s in range(segments):
        for c in range(starts[s], ends[s] + 1):
            if c == 0xFFFF:
                continue
            if offsets[s] == 0:
                glyph = (c + deltas[s]) & 0xFFFF
            else:
                address = range_at + 2 * s + offsets[s] + 2 * (c - starts[s])
                glyph = struct.unpack_from(">H", data, address)[0]
                if glyph != 0:
                    glyph = (glyph + deltas[s]) & 0xFFFF
            if glyph != 0:
                glyphs[c] = glyph
    return glyphs


def advances_of(path):
    with open(path, "rb") as file:
        data = file.read()
    tables = tables_of(data)
    units_per_em = struct.unpack_from(">H", data, tables["head"][0] + 18)[0]
    metrics = struct.unpack_from(">H", data, tables["hhea"][0] + 34)[0]
    hmtx = tables["hmtx"][0]
    widths = [struct.unpack_from(">H", data, hmtx + 4 * i)[0] for i in range(metrics)]
    glyphs = cmap_of(data, tables["cmap"][0])

    def advance(c):
        glyph = glyphs.get(c)
        if glyph is None:
            return 0
        return widths[min(glyph, metrics - 1)]

    return units_per_em, advance


def main(regular, bold):
    print("// Made by scripts/font_widths.py from Carlito (Calibri's metrics); do not edit.")
    for name, path in (("kRegular", regular), ("kBold", bold)):
        units_per_em, advance = advances_of(path)
        print("constexpr int %sUnitsPerEm = %d;" % (name, units_per_em))
        for first, end in RANGES:
            values = [advance(c) for c in range(first, end)]
            print("constexpr std::uint16_t %sAdvances%04X[] = {" % (name, first))
            for i in range(0, len(values), 12):
                print("    " + ", ".join(str(v) for v in values[i:i + 12]) + ",")
            print("};")
    print("constexpr FontRange kFontRanges[] = {")
    for first, end in RANGES:
        print("    {0x%04X, 0x%04X, kRegularAdvances%04X, kBoldAdvances%04X}," % (
            first, end, first, first))
    print("};")


if __name__ == "__main__":
    main(*sys.argv[1:3])
