#!/usr/bin/python3
"""Writes the small TrueType faces the embedded subset tests use, into the folder given.

  nested-composites.ttf  "Subset Nested Composites": letters and digits as simple outlines, and
                         accented letters built from parts that are composites themselves
                         (adieresis = a + dieresis, dieresis = two dots; U+01DE, U+01DF, U+022A,
                         U+01FB: those plus a macron, three deep), with scaled, 2x2 and
                         word-offset components; a hyphen glyph that the soft hyphen shares;
                         a short 'loca'
  odd-glyph-lengths.ttf  "Subset Odd Lengths": the same glyphs, but every outline an odd number of
                         bytes long, stored unpadded behind a long 'loca'
  symbol-cmap.ttf        "Subset Symbol Map": only a Windows symbol character map (3,0), its
                         characters at U+F020-U+F07E
  unhinted-sans.ttf      "Subset Unhinted Sans": Liberation Sans without 'cvt ', 'fpgm' and 'prep'

Every face but the last carries small hinting tables, so each shows only the one thing it is
about. Run as: make_subset_fixtures.py FOLDER
"""
import array
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables import ttProgram
from fontTools.ttLib.tables._c_m_a_p import cmap_format_4

LIBERATION_SANS = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"
LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
ADVANCE = 600


def letter_outline(index):
    """A closed shape of its own for every letter: a frame with a notch and a curved side, so
    letters differ in the rendering and outlines hold both on- and off-curve points."""
    pen = TTGlyphPen(None)
    notch = 40 + (index * 37) % 300
    top = 500 + (index * 53) % 200
    pen.moveTo((60, 0))
    pen.lineTo((540, 0))
    pen.qCurveTo((600, top // 2), (540, top))
    pen.lineTo((60 + notch, top))
    pen.lineTo((60 + notch, top - 80))
    pen.lineTo((60, top - 80))
    pen.closePath()
    pen.moveTo((160, 100))
    pen.lineTo((160, 100 + (index * 11) % 250 + 50))
    pen.lineTo((440, 100 + (index * 11) % 250 + 50))
    pen.lineTo((440, 100))
    pen.closePath()
    return pen.glyph()


def box(x0, y0, x1, y1):
    pen = TTGlyphPen(None)
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()
    return pen.glyph()


def composite(glyphs, parts):
    """parts: (glyph name, (xx, xy, yx, yy, dx, dy)) in order, each name already in `glyphs`."""
    pen = TTGlyphPen(glyphs)
    for name, transform in parts:
        pen.addComponent(name, transform)
    return pen.glyph()


def hinting_tables(font):
    """Tiny but valid 'cvt ', 'fpgm' and 'prep' (PUSHB 0, POP)."""
    font["cvt "] = newTable("cvt ")
    font["cvt "].values = array.array("h", [0, 20, 40])
    for tag in ("fpgm", "prep"):
        table = newTable(tag)
        table.program = ttProgram.Program()
        table.program.fromBytecode(b"\xb0\x00\x21")
        font[tag] = table


def build_letters_face(family, path, odd_lengths):
    names = [".notdef", "space"]
    glyphs = {".notdef": box(50, 0, 550, 700), "space": TTGlyphPen(None).glyph()}
    cmap = {0x20: "space"}
    for i, ch in enumerate(LETTERS):
        name = "L%d" % ord(ch)
        names.append(name)
        glyphs[name] = letter_outline(i)
        cmap[ord(ch)] = name
    # The parts: a dot, two dots as one composite, a macron and a ring.
    glyphs["dot"] = box(0, 0, 90, 90)
    glyphs["dieresis"] = composite(glyphs, [("dot", (1, 0, 0, 1, 0, 0)), ("dot", (1, 0, 0, 1, 200, 0))])
    glyphs["macron"] = box(100, 900, 500, 960)
    glyphs["ring"] = box(250, 780, 350, 880)
    glyphs["hyphen"] = box(100, 250, 500, 330)
    # Level two: letters whose parts are composites. The word offsets (beyond ±127) and the
    # scaled and 2x2 components each take another way through the component list.
    glyphs["adieresis"] = composite(glyphs, [("L97", (1, 0, 0, 1, 0, 0)),
                                     ("dieresis", (1, 0, 0, 1, 160, 760))])
    glyphs["Odieresis"] = composite(glyphs, [("L79", (1, 0, 0, 1, 0, 0)),
                                     ("dieresis", (1.25, 0, 0, 1.25, 120, 820))])
    glyphs["Adieresis"] = composite(glyphs, [("L65", (1, 0, 0, 1, 0, 0)),
                                     ("dieresis", (1, 0.25, 0, 1, 160, 820))])
    glyphs["aring"] = composite(glyphs, [("L97", (1, 0, 0, 1, 0, 0)), ("ring", (1, 0, 0, 1, 0, 0))])
    # Level three: a composite of a composite of a composite.
    glyphs["Adieresismacron"] = composite(glyphs, [("Adieresis", (1, 0, 0, 1, 0, 0)),
                                           ("macron", (1, 0, 0, 1, 0, 200))])
    glyphs["adieresismacron"] = composite(glyphs, [("adieresis", (1, 0, 0, 1, 0, 0)),
                                                   ("macron", (1, 0, 0, 1, 0, 100))])
    glyphs["Odieresismacron"] = composite(glyphs, [("Odieresis", (1, 0, 0, 1, 0, 0)),
                                                   ("macron", (0.5, 0, 0, 1, 150, 250))])
    glyphs["aringmacron"] = composite(glyphs, [("aring", (1, 0, 0, 1, 0, 0)),
                                               ("macron", (1, 0, 0, 1, 0, 0))])
    # Never used by the tests: must come out empty (kept numbering) or absent (renumbered).
    glyphs["odieresis"] = composite(glyphs, [("L111", (1, 0, 0, 1, 0, 0)),
                                     ("dieresis", (1, 0, 0, 1, 160, 760))])
    glyphs["unused"] = box(0, 0, 300, 300)
    for name in ("hyphen", "dot", "dieresis", "macron", "ring", "adieresis", "Odieresis", "Adieresis",
                 "aring", "Adieresismacron", "adieresismacron", "Odieresismacron", "aringmacron",
                 "odieresis", "unused"):
        names.append(name)
    # The hyphen and the soft hyphen share one glyph, as in many faces.
    cmap.update({0x2D: "hyphen", 0xAD: "hyphen", 0xA8: "dieresis", 0xAF: "macron", 0xE4: "adieresis", 0xD6: "Odieresis",
                 0xC4: "Adieresis", 0xE5: "aring", 0x1DE: "Adieresismacron", 0x1DF: "adieresismacron",
                 0x22A: "Odieresismacron", 0x1FB: "aringmacron", 0xF6: "odieresis"})

    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({n: (ADVANCE, getattr(glyphs[n], "xMin", 0)) for n in names})
    fb.setupHorizontalHeader(ascent=900, descent=-200)
    fb.setupNameTable({"familyName": family, "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=900, sTypoDescender=-200, usWinAscent=1000, usWinDescent=200)
    fb.setupPost()
    hinting_tables(fb.font)
    if odd_lengths:
        # One instruction byte more where an outline's length is even; the outlines are then
        # stored back to back, which only a long 'loca' can address.
        glyf = fb.font["glyf"]
        for name in names:
            glyph = glyf[name]
            if glyph.numberOfContours == 0:
                continue
            if not hasattr(glyph, "program"):
                glyph.program = ttProgram.Program()
                glyph.program.fromBytecode(b"")
            if len(glyph.compile(glyf)) % 2 == 0:
                glyph.program.fromBytecode(glyph.program.getBytecode() + b"\x00")
        glyf.padding = 0
    fb.save(path)
    check = TTFont(path)
    if odd_lengths:
        loca = list(check["loca"])
        odd = sum(1 for a, b in zip(loca, loca[1:]) if (b - a) % 2)
        assert check["head"].indexToLocFormat == 1 and odd > 10, "no odd lengths"
    else:
        assert check["head"].indexToLocFormat == 0, "expected a short loca"


def build_symbol_face(family, path):
    names = [".notdef", "space"]
    glyphs = {".notdef": box(50, 0, 550, 700), "space": TTGlyphPen(None).glyph()}
    cmap = {0xF020: "space"}
    for i, code in enumerate(range(0x21, 0x7F)):
        name = "sym%02X" % code
        names.append(name)
        glyphs[name] = letter_outline(i * 3 + 1)
        cmap[0xF000 + code] = name
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(names)
    # The symbol map alone, in format 4.
    table = newTable("cmap")
    table.tableVersion = 0
    sub = cmap_format_4(4)
    sub.platformID, sub.platEncID, sub.language = 3, 0, 0
    sub.cmap = cmap
    table.tables = [sub]
    fb.font["cmap"] = table
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({n: (ADVANCE, getattr(glyphs[n], "xMin", 0)) for n in names})
    fb.setupHorizontalHeader(ascent=900, descent=-200)
    fb.setupNameTable({"familyName": family, "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=900, sTypoDescender=-200, usWinAscent=1000, usWinDescent=200,
                usFirstCharIndex=0xF020, usLastCharIndex=0xF07E,
                ulCodePageRange1=1 << 31, ulCodePageRange2=0)
    fb.setupPost()
    hinting_tables(fb.font)
    fb.save(path)


def build_unhinted_face(family, path):
    font = TTFont(LIBERATION_SANS)
    for tag in ("cvt ", "fpgm", "prep", "gasp"):
        if tag in font:
            del font[tag]
    ps = family.replace(" ", "")
    for record in font["name"].names:
        if record.nameID in (1, 4, 16, 21):
            record.string = family
        elif record.nameID == 6:
            record.string = ps
        elif record.nameID == 3:
            record.string = family + " test face"
    font.save(path)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    build_letters_face("Subset Nested Composites", os.path.join(folder, "nested-composites.ttf"),
                       odd_lengths=False)
    build_letters_face("Subset Odd Lengths", os.path.join(folder, "odd-glyph-lengths.ttf"),
                       odd_lengths=True)
    build_symbol_face("Subset Symbol Map", os.path.join(folder, "symbol-cmap.ttf"))
    build_unhinted_face("Subset Unhinted Sans", os.path.join(folder, "unhinted-sans.ttf"))


if __name__ == "__main__":
    main()
