#!/usr/bin/env python3
"""Writes the seed corpora of the TrueType fuzz targets: fuzz/corpus/fuzz_ttf_tables (the reader)
and fuzz/corpus/fuzz_ttf_subset (the two subset builders).

Small real faces, cut down with fontTools' subsetter to a few characters (no hinting, no names),
so each file stays under a few kilobytes yet has every table the reader takes: cmap (format 4
among others), head, hhea, hmtx, maxp, OS/2 and post. Then copies of them damaged in the places
the reader checks: a chosen subtable of another format, counts and offsets past the end, odd or
zero segment counts, an idRangeOffset outside the glyph index array, truncated tables and a
broken directory. For the subset builders, cut faces that keep their hinting tables and
composite glyphs, and copies damaged in "loca", "glyf" and the composite component lists.

Needs the fonts of scripts/install-deps.sh and Debian's python3-fonttools; run from the source
root with the system interpreter:

    /usr/bin/python3 scripts/make-ttf-fuzz-corpus.py
"""

import io
import os
import struct

from fontTools import subset
from fontTools.ttLib import TTCollection, TTFont, newTable
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable

OUT = "fuzz/corpus/fuzz_ttf_tables"
SUBSET_OUT = "fuzz/corpus/fuzz_ttf_subset"
LIBERATION = "/usr/share/fonts/truetype/liberation2/"
DEJAVU = "/usr/share/fonts/truetype/dejavu/"
WQY = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"


def cut(font, text, hinting=False):
    options = subset.Options()
    options.hinting = hinting
    options.name_IDs = []
    options.name_languages = []
    options.glyph_names = False
    options.notdef_outline = False
    options.layout_features = []
    options.drop_tables += ["GSUB", "GPOS", "GDEF", "kern", "gasp", "FFTM", "DSIG", "meta"]
    subsetter = subset.Subsetter(options)
    subsetter.populate(text=text)
    subsetter.subset(font)
    font.recalcTimestamp = False  # the same files on every run
    return font


def save(font):
    out = io.BytesIO()
    font.save(out)
    return out.getvalue()


def tables(data, directory=0):
    """{tag: (record offset, table offset, length)} of the face whose directory is at `directory`."""
    count = struct.unpack_from(">H", data, directory + 4)[0]
    found = {}
    for n in range(count):
        record = directory + 12 + 16 * n
        tag, _, offset, length = struct.unpack_from(">4sIII", data, record)
        found[tag.decode("latin-1")] = (record, offset, length)
    return found


def patch(data, offset, fmt, *values):
    data = bytearray(data)
    struct.pack_into(fmt, data, offset, *values)
    return bytes(data)


def windows_unicode(data):
    """File offsets of the Windows Unicode encoding record of the cmap and of its subtable."""
    _, cmap, _ = tables(data)["cmap"]
    count = struct.unpack_from(">H", data, cmap + 2)[0]
    for n in range(count):
        record = cmap + 4 + 8 * n
        platform, encoding, offset = struct.unpack_from(">HHI", data, record)
        if (platform, encoding) == (3, 1):
            return record, cmap + offset
    raise SystemExit("no Windows Unicode subtable")


def with_cmap(font, subtables):
    """The font with its cmap replaced by `subtables`: (platform, encoding, format, mapping)."""
    cmap = newTable("cmap")
    cmap.tableVersion = 0
    cmap.tables = []
    for platform, encoding, fmt, mapping in subtables:
        sub = CmapSubtable.newSubtable(fmt)
        sub.platformID, sub.platEncID, sub.language = platform, encoding, 0
        sub.cmap = mapping
        cmap.tables.append(sub)
    font["cmap"] = cmap
    return font


def glyph_span(data, font, name):
    """File offset and length of the outline of glyph `name` in the saved font `data`."""
    glyph = font.getGlyphID(name)
    tabs = tables(data)
    _, loca, _ = tabs["loca"]
    _, glyf, _ = tabs["glyf"]
    if font["head"].indexToLocFormat == 0:
        start, end = (2 * v for v in struct.unpack_from(">HH", data, loca + 2 * glyph))
    else:
        start, end = struct.unpack_from(">II", data, loca + 4 * glyph)
    return glyf + start, end - start


def loca_entry(data, font, glyph):
    """File offset and struct format of entry `glyph` of "loca"."""
    _, loca, _ = tables(data)["loca"]
    if font["head"].indexToLocFormat == 0:
        return loca + 2 * glyph, ">H"
    return loca + 4 * glyph, ">I"


def subset_corpus():
    os.makedirs(SUBSET_OUT, exist_ok=True)
    files = {}
    text = "A\u00c1B\"x\u00e9\u00a0 "
    hinted = cut(TTFont(LIBERATION + "LiberationSans-Regular.ttf"), text, hinting=True)
    sans = save(hinted)
    hinted = TTFont(io.BytesIO(sans))
    files["liberation-sans-hinted.ttf"] = sans
    files["dejavu-serif-no-hinting.ttf"] = save(
        cut(TTFont(DEJAVU + "DejaVuSerif.ttf"), text))

    # Composites naming themselves, each other, or a glyph the face does not have.
    aacute, length = glyph_span(sans, hinted, hinted.getBestCmap()[0xC1])
    own = hinted.getGlyphID(hinted.getBestCmap()[0xC1])
    files["composite-names-itself.ttf"] = patch(sans, aacute + 12, ">H", own)
    files["composite-component-past-glyph-count.ttf"] = patch(sans, aacute + 12, ">H", 0xFFF0)
    eacute, _ = glyph_span(sans, hinted, hinted.getBestCmap()[0xE9])
    looped = patch(sans, aacute + 12, ">H", hinted.getGlyphID(hinted.getBestCmap()[0xE9]))
    files["composites-in-a-loop.ttf"] = patch(looped, eacute + 12, ">H", own)
    # The composite's data cut before its last component ends.
    entry, fmt = loca_entry(sans, hinted, own + 1)
    start = struct.unpack_from(fmt, sans, entry - struct.calcsize(fmt))[0]
    files["component-list-past-glyph-end.ttf"] = patch(sans, entry, fmt, start + 7)
    files["loca-goes-backwards.ttf"] = patch(sans, entry, fmt, 0)
    last, fmt = loca_entry(sans, hinted, hinted["maxp"].numGlyphs)
    files["loca-past-glyf.ttf"] = patch(sans, last, fmt, 0x7FF0)
    record, _, _ = tables(sans)["hmtx"]
    files["hmtx-truncated.ttf"] = patch(sans, record + 12, ">I", 6)
    unicode_record, _ = windows_unicode(sans)
    files["subtable-offset-past-the-end.ttf"] = patch(sans, unicode_record + 4, ">I", 0x7FFFFFF0)

    for name, data in sorted(files.items()):
        with open(os.path.join(SUBSET_OUT, name), "wb") as f:
            f.write(data)
        print("%6d %s" % (len(data), name))


def main():
    os.makedirs(OUT, exist_ok=True)
    files = {}

    sans = save(cut(TTFont(LIBERATION + "LiberationSans-Regular.ttf"), "Photoleaf 12 \u20ac\u00e9"))
    files["liberation-sans-cut.ttf"] = sans
    files["liberation-mono-bold-fixed-pitch.ttf"] = save(
        cut(TTFont(LIBERATION + "LiberationMono-Bold.ttf"), "iW0"))
    files["dejavu-sans-greek.ttf"] = save(
        cut(TTFont(DEJAVU + "DejaVuSans.ttf"), "\u03a6\u03c9\u03c4\u2192"))

    collection = TTCollection()
    collection.fonts = [cut(TTFont(WQY, fontNumber=n), "\u76f8\u518c A") for n in (0, 1)]
    out = io.BytesIO()
    collection.save(out)
    files["wqy-microhei-two-faces.ttc"] = out.getvalue()

    # A face whose only usable map is Windows Symbol, codes F020 on.
    symbol = cut(TTFont(LIBERATION + "LiberationSans-Regular.ttf"), "ab")
    glyphs = symbol.getGlyphOrder()
    symbol = with_cmap(symbol, [(3, 0, 4, {0xF020 + n: g for n, g in enumerate(glyphs[1:])})])
    files["windows-symbol-map-only.ttf"] = save(symbol)

    # Damaged copies of the Liberation cut.
    unicode_record, sub = windows_unicode(sans)
    seg_count = struct.unpack_from(">H", sans, sub + 6)[0] // 2
    twelve = cut(TTFont(LIBERATION + "LiberationSans-Regular.ttf"), "ab")
    mapping = twelve["cmap"].getcmap(3, 1).cmap
    files["chosen-subtable-format-12.ttf"] = save(with_cmap(twelve, [(3, 1, 12, mapping)]))
    six = cut(TTFont(LIBERATION + "LiberationSans-Regular.ttf"), "ab")
    files["chosen-subtable-format-6.ttf"] = save(
        with_cmap(six, [(3, 1, 6, {c: g for c, g in six["cmap"].getcmap(3, 1).cmap.items()})]))
    files["seg-count-odd.ttf"] = patch(sans, sub + 6, ">H", 2 * seg_count - 1)
    files["seg-count-zero.ttf"] = patch(sans, sub + 6, ">H", 0)
    files["seg-count-past-the-end.ttf"] = patch(sans, sub + 6, ">H", 0xFFFE)
    files["subtable-length-past-the-table.ttf"] = patch(sans, sub + 2, ">H", 0xFFF0)
    range_offsets = sub + 16 + 6 * seg_count
    files["id-range-offset-outside.ttf"] = patch(sans, range_offsets, ">H", 0xFFF0)
    files["id-range-offset-odd.ttf"] = patch(sans, range_offsets, ">H", 0x0101)
    files["subtable-offset-past-the-end.ttf"] = patch(sans, unicode_record + 4, ">I", 0x7FFFFFF0)
    record, _, _ = tables(sans)["hmtx"]
    files["hmtx-truncated.ttf"] = patch(sans, record + 12, ">I", 3)
    record, head, _ = tables(sans)["head"]
    files["units-per-em-zero.ttf"] = patch(sans, head + 18, ">H", 0)
    record, hhea, _ = tables(sans)["hhea"]
    files["table-past-the-end.ttf"] = patch(sans, record + 8, ">I", len(sans) - 8)
    files["no-horizontal-metrics.ttf"] = patch(sans, hhea + 34, ">H", 0)
    files["directory-truncated.ttf"] = sans[:12 + 16 * 3]
    files["collection-offset-past-the-end.ttc"] = patch(
        files["wqy-microhei-two-faces.ttc"], 16, ">I", 0x7FFFFFF0)

    for name, data in sorted(files.items()):
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
        print("%6d %s" % (len(data), name))
    subset_corpus()


if __name__ == "__main__":
    main()
