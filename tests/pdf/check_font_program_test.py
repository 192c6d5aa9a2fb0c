#!/usr/bin/python3
"""Shows that check_font_program.py catches what it is there to catch: sound subsets (made here
with fontTools, one of each kind, in a minimal PDF) pass, and each kind of damage done to them
fails with its own message. Prints one line per case and exits 1 when any case went wrong.

  check_font_program_test.py FOLDER    (a folder to work in)
"""
import io
import os
import struct
import subprocess
import sys
import zlib

from fontTools import subset as ftsubset
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._g_l_y_f import Glyph

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_subset_fixtures  # noqa: E402

def composite_subset(face_path, chars):
    """The face with every glyph but those of `chars` (and their parts) emptied."""
    font = TTFont(face_path)
    cmap = font.getBestCmap()
    keep, todo = set(), [cmap[ord(c)] for c in chars]
    while todo:
        name = todo.pop()
        if name not in keep:
            keep.add(name)
            glyph = font["glyf"][name]
            if glyph.isComposite():
                todo += [c.glyphName for c in glyph.components]
    for name in font.getGlyphOrder()[1:]:
        if name not in keep:
            font["glyf"][name] = Glyph()
    out = io.BytesIO()
    font.save(out)
    return out.getvalue(), font


def single_byte_subset(face_path, chars):
    font = TTFont(face_path)
    options = ftsubset.Options()
    options.notdef_outline = True
    options.name_IDs = ["*"]
    options.layout_features = []
    subsetter = ftsubset.Subsetter(options)
    subsetter.populate(unicodes=[ord(c) for c in chars])
    subsetter.subset(font)
    out = io.BytesIO()
    font.save(out)
    return out.getvalue()


def to_unicode(pairs):
    lines = "".join("<%04X> <%04X>\n" % p for p in pairs)
    return ("/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
            "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
            "%d beginbfchar\n%sendbfchar\nendcmap CMapName currentdict /CMap defineresource pop "
            "end end" % (len(pairs), lines)).encode()


def write_pdf(path, program, kind, cmap=b"", name=b"ABCDEF+Test", length1=None):
    objects = []

    def add(body):
        objects.append(body)
        return len(objects)

    packed = zlib.compress(program)
    program_ref = add(b"<< /Filter /FlateDecode /Length %d /Length1 %d >>\nstream\n"
                      % (len(packed), len(program) if length1 is None else length1)
                      + packed + b"\nendstream")
    descriptor = add(b"<< /Type /FontDescriptor /FontName /%s /Flags 32 /FontBBox [0 0 1000 1000]"
                     b" /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80"
                     b" /FontFile2 %d 0 R >>" % (name, program_ref))
    if kind == "composite":
        cmap_ref = add(b"<< /Length %d >>\nstream\n" % len(cmap) + cmap + b"\nendstream")
        cid = add(b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /%s /CIDSystemInfo"
                  b" << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
                  b" /FontDescriptor %d 0 R >>" % (name, descriptor))
        add(b"<< /Type /Font /Subtype /Type0 /BaseFont /%s /Encoding /Identity-H"
            b" /DescendantFonts [%d 0 R] /ToUnicode %d 0 R >>" % (name, cid, cmap_ref))
    else:
        add(b"<< /Type /Font /Subtype /TrueType /BaseFont /%s /FirstChar 32 /LastChar 255"
            b" /Encoding /WinAnsiEncoding /FontDescriptor %d 0 R >>" % (name, descriptor))
    pages = add(b"<< /Type /Pages /Kids [] /Count 0 >>")
    catalog = add(b"<< /Type /Catalog /Pages %d 0 R >>" % pages)
    data, offsets = b"%PDF-1.4\n", []
    for number, body in enumerate(objects, 1):
        offsets.append(len(data))
        data += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(data)
    data += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    data += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    data += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, catalog, xref)
    with open(path, "wb") as f:
        f.write(data)


def table_offset(program, tag):
    count = struct.unpack(">H", program[4:6])[0]
    for i in range(count):
        entry = program[12 + 16 * i:28 + 16 * i]
        if entry[:4] == tag:
            return 12 + 16 * i, struct.unpack(">L", entry[8:12])[0]
    raise KeyError(tag)


def back_to_back(program):
    """The same tables with no padding between them, so some start off a 4-byte boundary."""
    count = struct.unpack(">H", program[4:6])[0]
    tables = []
    for i in range(count):
        tag, _, offset, length = struct.unpack(">4sLLL", program[12 + 16 * i:28 + 16 * i])
        tables.append((tag, program[offset:offset + length]))
    tables.sort(key=lambda t: t[0] != b"cvt ")  # an odd-sized table first
    out, offset = bytearray(program[:12]), 12 + 16 * count
    for tag, data in tables:
        out += struct.pack(">4sLLL", tag, checksum(data), offset, len(data))
        offset += len(data)
    for _, data in tables:
        out += data
    return bytes(out)


def checksum(data):
    data = data + b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dL" % (len(data) // 4), data)) & 0xFFFFFFFF


def patched(program, at, value):
    return program[:at] + struct.pack(">L", value) + program[at + 4:]


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    face = os.path.join(folder, "nested-composites.ttf")
    make_subset_fixtures.build_letters_face("Subset Nested Composites", face, odd_lengths=False)
    reference = TTFont(face)
    gid = {c: reference.getGlyphID(reference.getBestCmap()[ord(c)]) for c in "AäǞǟxz"}

    # What the composite font shows (two characters: a single one may bring padding glyphs).
    wide = "Ǟǟ"
    good, _ = composite_subset(face, wide)
    cmap = to_unicode([(gid[c], ord(c)) for c in wide])
    ansi = single_byte_subset(face, "Aäx")
    dir_hmtx, _ = table_offset(good, b"hmtx")
    _, head = table_offset(good, b"head")
    emptied, _ = composite_subset(face, "")  # the used glyph's outline gone too
    extra, _ = composite_subset(face, wide + "z")

    # (name, kind, program, ToUnicode, extra arguments of write_pdf, expected message or None)
    cases = [
        ("sound composite subset", "composite", good, cmap, {}, None),
        ("sound single-byte subset", "single-byte", ansi, b"", {}, None),
        ("used glyph emptied", "composite", emptied, cmap, {}, "is empty, the face's glyph"),
        ("unused glyph kept", "composite", extra, cmap, {}, "no used character needs"),
        ("table checksum wrong", "composite",
         patched(good, dir_hmtx + 4, struct.unpack(">L", good[dir_hmtx + 4:dir_hmtx + 8])[0] + 1),
         cmap, {}, "checksum of 'hmtx'"),
        ("checkSumAdjustment wrong", "composite",
         patched(good, head + 8, struct.unpack(">L", good[head + 8:head + 12])[0] ^ 0x01000000),
         cmap, {}, "checkSumAdjustment"),
        ("ToUnicode lacks the character", "composite", good,
         to_unicode([(gid["Ǟ"], ord("Ǟ")), (gid["x"], ord("x"))]), {}, "ToUnicode maps glyph"),
        ("tables off 4-byte boundaries", "composite", back_to_back(good), cmap, {},
         "not on a 4-byte boundary"),
        ("no subset tag", "composite", good, cmap, {"name": b"Test"}, "six-letter subset tag"),
        ("/Length1 wrong", "composite", good, cmap, {"length1": len(good) + 1}, "/Length1"),
        ("single-byte glyph of another character", "single-byte",
         single_byte_subset(face, "Azx"), b"", {}, "the subset's character map lacks"),
    ]
    wrong = 0
    for name, kind, program, tounicode, options, expected in cases:
        pdf = os.path.join(folder, "case.pdf")
        write_pdf(pdf, program, kind, tounicode, **options)
        text = (wide if kind == "composite" else "Aäx")
        run = subprocess.run([sys.executable, os.path.join(HERE, "check_font_program.py"), pdf,
                              face, "0", text.encode().hex()], capture_output=True, text=True)
        output = run.stdout + run.stderr
        if expected is None:
            good_result = run.returncode == 0
        else:
            good_result = run.returncode == 1 and expected in output
        wrong += not good_result
        print("%s %s%s" % ("ok  " if good_result else "WRONG", name,
                           "" if good_result else ":\n" + output))
    sys.exit(1 if wrong else 0)


if __name__ == "__main__":
    main()
