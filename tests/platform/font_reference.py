#!/usr/bin/python3
"""Reads font files a second way (fontTools) for the font services' tests.

Every value is computed here from the tables as fontTools parses them, with exact fractions, so a
test can compare what the services report with an independent reading of the same file:

  metrics FILE INDEX HEIGHT WIDTH TEXT_UTF8_HEX   text and outline metrics, the extent of the text
  abc FILE INDEX HEIGHT WIDTH CODEC               A, B and C of the byte codes 0-255 ("symbol" for
                                                  codes through the symbol character map)
  table FILE INDEX TAG PATH                       "same", "differ" or "absent": the table's bytes
                                                  against the file at PATH ("-" when none was got)
  sfnt FILE INDEX PATH                            "ok" when PATH is a standalone font file with the
                                                  face's tables and valid checksums, else why not
  glyf FILE:INDEX...                              per face "1" with a 'glyf' table, "0" without,
                                                  "none" when the file is no sfnt at all
  covers FILE INDEX TEXT_UTF8_HEX                 the characters of the text the face's cmap lacks
  symbol-font PATH                                writes a small TrueType symbol font: a (3,0)
                                                  character map putting glyphs at U+F041 and U+F042
"""
import math
import struct
import sys
from fractions import Fraction

from fontTools.ttLib import TTFont, TTLibError


def load(path, index, lazy=False):
    return TTFont(path, fontNumber=int(index), lazy=lazy)


def rnd(value):
    """Rounds half away from zero, as the C library's lround."""
    value = Fraction(value)
    return math.floor(value + Fraction(1, 2)) if value >= 0 else -math.floor(-value + Fraction(1, 2))


class Scale:
    def __init__(self, font, height, width):
        head, hhea = font["head"], font["hhea"]
        os2 = font["OS/2"] if "OS/2" in font else None
        self.upem = head.unitsPerEm
        win_a, win_d = (os2.usWinAscent, os2.usWinDescent) if os2 else (0, 0)
        if win_a + win_d <= 0:
            win_a, win_d = hhea.ascent, -hhea.descent
        self.win_a, self.win_d = win_a, win_d
        height = 16 if height == 0 else height
        self.cell = 0
        if height < 0:
            self.y = Fraction(-height, self.upem)
            self.em = -height
        else:
            self.y = Fraction(height, win_a + win_d)
            self.cell = height
            self.em = rnd(self.upem * self.y)
        self.x = self.y
        if width != 0:
            avg = os2.xAvgCharWidth if os2 and os2.xAvgCharWidth > 0 else self.upem // 2
            self.x = Fraction(abs(width), avg)


def glyph_box(font, name):
    glyph = font["glyf"][name]
    advance = font["hmtx"][name][0]
    if glyph.numberOfContours == 0:
        return advance, None
    return advance, (glyph.xMin, glyph.yMin, glyph.xMax, glyph.yMax)


def abc(font, scale, name):
    advance, box = glyph_box(font, name)
    adv = rnd(advance * scale.x)
    if box is None:
        return 0, 0, adv
    a = math.floor(box[0] * scale.x)
    b = math.ceil(box[2] * scale.x) - a
    return a, b, adv - a - b


def stem(font):
    """Width of the first run of ink of "l" (else "I") cut at half its height, for glyphs drawn
    with straight lines only; None otherwise."""
    cmap = font.getBestCmap()
    for ch in "lI":
        if ord(ch) not in cmap:
            continue
        glyph = font["glyf"][cmap[ord(ch)]]
        if glyph.numberOfContours <= 0:
            continue
        coords, ends, flags = glyph.getCoordinates(font["glyf"])
        if any(not (f & 1) for f in flags):
            return None
        y = Fraction(glyph.yMin + glyph.yMax, 2) + Fraction(1, 4)
        xs, start = [], 0
        for end in ends:
            points = list(coords[start:end + 1])
            start = end + 1
            for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]):
                if (y0 <= y < y1) or (y1 <= y < y0):
                    xs.append(x0 + (y - y0) * Fraction(x1 - x0, y1 - y0))
        xs.sort()
        if len(xs) >= 2:
            return xs[1] - xs[0]
    return None


def metrics(path, index, height, width, text):
    font = load(path, index)
    s = Scale(font, int(height), int(width))
    head, hhea, post = font["head"], font["hhea"], font["post"]
    os2 = font["OS/2"]
    out = {}
    ascent = rnd(s.win_a * s.y)
    descent = max(0, s.cell - ascent) if s.cell else rnd(s.win_d * s.y)
    out["text.height"] = ascent + descent
    out["text.ascent"] = ascent
    out["text.descent"] = descent
    out["text.internalLeading"] = ascent + descent - s.em
    gap = hhea.lineGap - ((s.win_a + s.win_d) - (hhea.ascent - hhea.descent))
    out["text.externalLeading"] = max(0, rnd(gap * s.y))
    out["text.averageCharWidth"] = rnd(os2.xAvgCharWidth * s.x)
    out["text.maxCharWidth"] = rnd(hhea.advanceWidthMax * s.x)
    out["text.weight"] = os2.usWeightClass
    out["text.fixedPitch"] = 1 if post.isFixedPitch else 0
    out["text.firstChar"] = os2.usFirstCharIndex
    out["text.lastChar"] = os2.usLastCharIndex
    out["outline.emSquare"] = s.upem
    out["outline.ascent"] = rnd(os2.sTypoAscender * s.y)
    out["outline.descent"] = rnd(os2.sTypoDescender * s.y)
    out["outline.lineGap"] = rnd(os2.sTypoLineGap * s.y)
    out["outline.fontBox"] = "%d %d %d %d" % (rnd(head.xMin * s.x), rnd(head.yMax * s.y),
                                              rnd(head.xMax * s.x), rnd(head.yMin * s.y))
    out["outline.italicAngle"] = repr(float(post.italicAngle))
    cmap = font.getBestCmap()
    cap = getattr(os2, "sCapHeight", 0) if os2.version >= 2 else 0
    out["outline.capHeight"] = rnd(cap * s.y) if cap else rnd(glyph_box(font, cmap[ord("H")])[1][3] * s.y)
    xh = getattr(os2, "sxHeight", 0) if os2.version >= 2 else 0
    out["outline.xHeight"] = rnd(xh * s.y) if xh else rnd(glyph_box(font, cmap[ord("x")])[1][3] * s.y)
    measured = stem(font)
    if measured is not None:
        out["outline.stemV"] = rnd(measured * s.x)
    out["outline.macAscent"] = rnd(hhea.ascent * s.y)
    out["outline.macDescent"] = rnd(hhea.descent * s.y)
    out["outline.underscoreSize"] = rnd(post.underlineThickness * s.y)
    out["outline.underscorePosition"] = rnd(post.underlinePosition * s.y)
    out["outline.strikeoutSize"] = rnd(os2.yStrikeoutSize * s.y)
    out["outline.strikeoutPosition"] = rnd(os2.yStrikeoutPosition * s.y)
    out["outline.embeddingRights"] = os2.fsType
    total = 0
    for ch in bytes.fromhex(text).decode("utf-8"):
        name = cmap.get(ord(ch), font.getGlyphOrder()[0])
        total += rnd(font["hmtx"][name][0] * s.x)
    out["extent.width"] = total
    out["extent.height"] = ascent + descent
    for key, value in out.items():
        print(key, value)


def abc_table(path, index, height, width, codec):
    font = load(path, index)
    s = Scale(font, int(height), int(width))
    notdef = font.getGlyphOrder()[0]
    if codec == "symbol":
        cmap = font["cmap"].getcmap(3, 0).cmap
    else:
        cmap = font.getBestCmap()
    for code in range(256):
        if codec == "symbol":
            name = cmap.get(code) or cmap.get(0xF000 | code) or notdef
        else:
            try:
                ch = bytes([code]).decode(codec)
            except UnicodeDecodeError:
                # Windows's code page 936 has the euro sign as the single byte 0x80, which
                # Python's gbk leaves out.
                ch = "\u20ac" if codec == "gbk" and code == 0x80 else None
            name = cmap.get(ord(ch), notdef) if ch else notdef
        print(code, *abc(font, s, name))


def table(path, index, tag, got):
    font = load(path, index, lazy=True)
    if tag not in font.reader:
        print("absent" if got == "-" else "differ")
        return
    if got == "-":
        print("differ")
        return
    with open(got, "rb") as f:
        print("same" if f.read() == font.reader[tag] else "differ")


def checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def sfnt(path, index, made):
    original = load(path, index, lazy=True)
    with open(made, "rb") as f:
        data = f.read()
    try:
        font = TTFont(made, lazy=True)
    except TTLibError as e:
        print("not a font file:", e)
        return
    if sorted(font.reader.keys()) != sorted(original.reader.keys()):
        print("tables differ:", sorted(font.reader.keys()), sorted(original.reader.keys()))
        return
    for tag in original.reader.keys():
        mine, theirs = font.reader[tag], original.reader[tag]
        if tag == "head":
            mine, theirs = mine[:8] + mine[12:], theirs[:8] + theirs[12:]
        if mine != theirs:
            print("table differs:", tag)
            return
        entry = font.reader.tables[tag]
        if entry.checkSum != checksum(font.reader[tag] if tag != "head" else
                                      font.reader[tag][:8] + b"\0\0\0\0" + font.reader[tag][12:]):
            print("wrong checksum:", tag)
            return
    if checksum(data) != 0xB1B0AFBA:
        print("wrong checkSumAdjustment")
        return
    print("ok")


def glyf(faces):
    for face in faces:
        path, index = face.rsplit(":", 1)
        try:
            font = load(path, index, lazy=True)
            print(face, 1 if "glyf" in font.reader else 0)
        except Exception:  # anything fontTools cannot read as an sfnt: bitmap, Type 1, damaged
            print(face, "none")


def covers(path, index, text):
    cmap = load(path, index).getBestCmap() or {}
    print("".join(ch for ch in bytes.fromhex(text).decode("utf-8") if ord(ch) not in cmap))


def symbol_font(path):
    from fontTools.fontBuilder import FontBuilder
    from fontTools.pens.ttGlyphPen import TTGlyphPen

    def box(width, height):
        pen = TTGlyphPen(None)
        pen.moveTo((50, 0))
        pen.lineTo((50, height))
        pen.lineTo((50 + width, height))
        pen.lineTo((50 + width, 0))
        pen.closePath()
        return pen.glyph()

    builder = FontBuilder(1000, isTTF=True)
    builder.setupGlyphOrder([".notdef", "square", "bar"])
    builder.setupCharacterMap({0xF041: "square", 0xF042: "bar"})
    builder.setupGlyf({".notdef": box(400, 700), "square": box(600, 600), "bar": box(100, 800)})
    builder.setupHorizontalMetrics({".notdef": (500, 50), "square": (700, 50), "bar": (250, 50)})
    builder.setupHorizontalHeader(ascent=800, descent=-200)
    builder.setupNameTable({"familyName": "Photoleaf Test Symbols", "styleName": "Regular"})
    builder.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    builder.setupPost()
    cmap = builder.font["cmap"]
    cmap.tables = [t for t in cmap.tables if t.platformID == 3]
    cmap.tables[0].platEncID = 0  # the symbol encoding (3,0) alone
    builder.save(path)


if __name__ == "__main__":
    command, args = sys.argv[1], sys.argv[2:]
    if command == "glyf":
        glyf(args)
    else:
        {"metrics": metrics, "abc": abc_table, "table": table, "sfnt": sfnt, "covers": covers,
         "symbol-font": symbol_font}[command](*args)
