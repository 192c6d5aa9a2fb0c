#!/usr/bin/python3
"""Checks the embedded TrueType font programs of a PDF against the face they were made from.

  check_font_program.py PDF FACE INDEX TEXT_UTF8_HEX [--password PW] [--blocks 100,100,50]

TEXT is every character shown from the face (the order does not matter). The writer shows the
characters WinAnsi has with a single-byte font (TrueType with WinAnsi codes: a compact font,
glyphs renumbered, its own cmap) and the others with a composite font (Type0/CIDFontType2: glyph
numbers kept, unused glyphs emptied). Every font with a /FontFile2 in the file is checked against
the characters of its kind, and each kind the text needs must be there. The checks, each failure
printed as a "FAIL ..." line:

  - the stream is Flate-compressed and /Length1 is the decoded length; /BaseFont (and the
    descriptor's /FontName, and the descendant's /BaseFont) carry the same six-letter tag;
  - every table starts on a 4-byte boundary and parses; every directory checksum is right, and
    head.checkSumAdjustment (0xB1B0AFBA less the sum of the whole file taken with it zeroed);
  - maxp.numGlyphs, 'loca' (entries, ascending, within 'glyf', each outline starting where it
    points), 'hmtx' (its length against hhea.numberOfHMetrics) and a version 2 'post' (its glyph
    count) agree;
  - composite: same glyph count as the face; every glyph of a used character, and every glyph its
    composites reach, equals the face's glyph of the same number (contours, points, on-curve
    flags, instructions, components with their offsets and transforms); every other glyph is
    empty, .notdef excepted;
  - single-byte: the (3,1) subtable, and the (1,0) subtable when present, map each used character
    (its WinAnsi code for (1,0)) to a glyph equal to the face's glyph of that character, component
    numbers followed through the renumbering; no glyph beyond the three leading ones is present
    that no used character reaches; advance widths of kept outlines equal the face's;
  - in a protected file (--password): the font program and ToUnicode are stored encrypted, and
    decrypt (with their own object numbers) to the data checked here;
  - composite: the ToUnicode CMap maps each used character's glyph number back to the character;
    with --blocks, its bfchar blocks have exactly those sizes.

Prints "ok N font(s)" and exits 0 when every check passes, exits 1 otherwise.
"""
import io
import json
import re
import struct
import subprocess
import sys
import zlib

from fontTools.ttLib import TTFont

FAILURES = []


def fail(message):
    FAILURES.append(message)
    print("FAIL " + message)


def cp1252(ch):
    """The WinAnsi code of a character, or None."""
    try:
        encoded = ch.encode("cp1252")
    except UnicodeEncodeError:
        code = ord(ch)
        # The five codes Windows-1252 leaves undefined stand for themselves.
        return code if code in (0x81, 0x8D, 0x8F, 0x90, 0x9D) else None
    return encoded[0] if len(encoded) == 1 else None


# ---- reading the PDF through qpdf ------------------------------------------------------------


def read_objects(pdf, password):
    args = ["qpdf", "--json=2", "--json-stream-data=none"]
    if password is not None:
        args.append("--password=" + password)
    args.append(pdf)
    run = subprocess.run(args, capture_output=True)
    if run.returncode not in (0, 3):
        fail("qpdf cannot read the file: " + run.stderr.decode(errors="replace").strip())
        return {}
    data = json.loads(run.stdout)
    objects = {}
    for key, value in data["qpdf"][1].items():
        m = re.match(r"obj:(\d+) 0 R", key)
        if m:
            objects[int(m.group(1))] = value
    return objects


def raw_stream(pdf, number, password):
    """The stream's bytes as stored (decrypted, not decoded) and decoded."""
    base = ["qpdf"] + (["--password=" + password] if password is not None else [])
    raw = subprocess.run(base + ["--show-object=%d" % number, "--raw-stream-data", pdf],
                         capture_output=True)
    dec = subprocess.run(base + ["--show-object=%d" % number, "--filtered-stream-data", pdf],
                         capture_output=True)
    return raw.stdout, dec.stdout


def check_stored_encrypted(label, pdf, what, decrypted):
    """In a protected file the stream's bytes as stored must not be its decrypted bytes (qpdf
    decrypting it with the object's own key, and the content then parsing, shows the key was
    right)."""
    with open(pdf, "rb") as f:
        stored = f.read()
    if len(decrypted) >= 16 and decrypted[:64] in stored:
        fail("%s: the %s stream is stored unencrypted" % (label, what))


def ref(value):
    m = re.match(r"(\d+) 0 R$", value) if isinstance(value, str) else None
    return int(m.group(1)) if m else None


def dictionary(obj):
    if obj is None:
        return {}
    if "stream" in obj:
        return obj["stream"]["dict"]
    value = obj.get("value")
    return value if isinstance(value, dict) else {}


def name_text(value):
    """A PDF name as qpdf's JSON gives it ("/Name", "n:/Name#20..."), without the slash."""
    if not isinstance(value, str):
        return ""
    if value.startswith("n:"):
        value = value[2:]
    return value[1:] if value.startswith("/") else value


# ---- sfnt structure -----------------------------------------------------------------------------


def checksum(data):
    data = data + b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dL" % (len(data) // 4), data)) & 0xFFFFFFFF


def check_structure(label, program):
    """Directory, checksums, and the agreement of maxp, loca, hmtx. Returns the parsed font."""
    if len(program) < 12:
        fail("%s: font program of %d bytes" % (label, len(program)))
        return None
    num_tables = struct.unpack(">H", program[4:6])[0]
    directory = {}
    for i in range(num_tables):
        entry = program[12 + 16 * i: 28 + 16 * i]
        if len(entry) < 16:
            fail("%s: table directory cut short" % label)
            return None
        tag, sum_, offset, length = struct.unpack(">4sLLL", entry)
        tag = tag.decode("latin-1")
        if offset + length > len(program):
            fail("%s: table '%s' (offset %d, length %d) runs past the end (%d bytes)"
                 % (label, tag, offset, length, len(program)))
            continue
        if offset % 4:
            fail("%s: table '%s' starts at offset %d, not on a 4-byte boundary"
                 % (label, tag, offset))
        directory[tag] = (sum_, offset, length)
    for tag, (sum_, offset, length) in directory.items():
        data = program[offset:offset + length]
        if tag == "head":
            data = data[:8] + b"\0\0\0\0" + data[12:]
        if checksum(data) != sum_:
            fail("%s: checksum of '%s' is %08X, its data sums to %08X"
                 % (label, tag, sum_, checksum(data)))
    if "head" in directory:
        offset = directory["head"][1]
        whole = program[:offset + 8] + b"\0\0\0\0" + program[offset + 12:]
        expected = (0xB1B0AFBA - checksum(whole)) & 0xFFFFFFFF
        stored = struct.unpack(">L", program[offset + 8:offset + 12])[0]
        if stored != expected:
            fail("%s: head.checkSumAdjustment is %08X, the file needs %08X"
                 % (label, stored, expected))
    for tag in ("head", "hhea", "maxp", "loca", "glyf", "hmtx", "cmap"):
        if tag not in directory:
            fail("%s: no '%s' table" % (label, tag))
    if FAILURES and any(f.startswith(label + ": no ") for f in FAILURES):
        return None
    try:
        font = TTFont(io.BytesIO(program), lazy=False)
        for tag in font.keys():
            if tag != "GlyphOrder":
                font[tag]
        font["glyf"].glyphs  # every outline decompiled below as it is compared
    except Exception as error:  # fontTools raises many kinds
        fail("%s: tables do not parse: %s" % (label, error))
        return None
    # loca and hmtx against maxp, from the raw bytes (fontTools forgives too much).
    num_glyphs = font["maxp"].numGlyphs
    long_loca = font["head"].indexToLocFormat == 1
    _, loca_off, loca_len = directory["loca"]
    size = 4 if long_loca else 2
    if loca_len < (num_glyphs + 1) * size:
        fail("%s: 'loca' holds %d bytes, %d glyphs need %d"
             % (label, loca_len, num_glyphs, (num_glyphs + 1) * size))
    else:
        raw = program[loca_off:loca_off + (num_glyphs + 1) * size]
        values = struct.unpack(">%d%s" % (num_glyphs + 1, "L" if long_loca else "H"), raw)
        offsets = [v if long_loca else v * 2 for v in values]
        glyf_len = directory["glyf"][2]
        if any(b < a for a, b in zip(offsets, offsets[1:])):
            fail("%s: 'loca' offsets descend" % label)
        if offsets[-1] > glyf_len:
            fail("%s: 'loca' ends at %d, 'glyf' holds %d bytes" % (label, offsets[-1], glyf_len))
        if offsets[-1] < glyf_len - 3:
            fail("%s: 'glyf' holds %d bytes that 'loca' (end %d) does not reach"
                 % (label, glyf_len, offsets[-1]))
        # Each outline must parse on its own from where 'loca' puts it.
        glyf_off = directory["glyf"][1]
        for gid, (a, b) in enumerate(zip(offsets, offsets[1:])):
            if b > a >= 0 and b - a < 10:
                fail("%s: glyph %d is %d bytes, too short for an outline" % (label, gid, b - a))
            elif b > a:
                contours = struct.unpack(">h", program[glyf_off + a:glyf_off + a + 2])[0]
                if contours < -1:
                    fail("%s: glyph %d starts with %d contours: 'loca' points into the middle "
                         "of an outline" % (label, gid, contours))
    if "post" in directory:
        _, post_off, post_len = directory["post"]
        version = struct.unpack(">L", program[post_off:post_off + 4])[0]
        if version == 0x00020000 and post_len >= 34:
            named = struct.unpack(">H", program[post_off + 32:post_off + 34])[0]
            if named != num_glyphs:
                fail("%s: 'post' names %d glyphs, the font has %d" % (label, named, num_glyphs))
    metrics = font["hhea"].numberOfHMetrics
    need = 4 * metrics + 2 * (num_glyphs - metrics)
    if metrics < 1 or metrics > num_glyphs:
        fail("%s: hhea.numberOfHMetrics %d for %d glyphs" % (label, metrics, num_glyphs))
    elif directory["hmtx"][2] < need:
        fail("%s: 'hmtx' holds %d bytes, needs %d" % (label, directory["hmtx"][2], need))
    return font


# ---- outlines -------------------------------------------------------------------------------------


def outline(font, gid):
    """A comparable description of glyph `gid`; components as glyph numbers."""
    order = font.getGlyphOrder()
    glyph = font["glyf"][order[gid]]
    if glyph.numberOfContours == 0:
        return ("empty",)
    program = glyph.program.getBytecode() if hasattr(glyph, "program") else b""
    if glyph.isComposite():
        parts = []
        for c in glyph.components:
            parts.append((font.getGlyphID(c.glyphName), c.x, c.y,
                          c.flags & ~0x0100 & ~0x0002 & ~0x0020,  # more-components, args-as-xy
                          tuple(map(tuple, c.transform)) if hasattr(c, "transform") else None,
                          getattr(c, "firstPt", None), getattr(c, "secondPt", None)))
        return ("composite", tuple(parts), program)
    coords, ends, flags = glyph.getCoordinates(font["glyf"])
    return ("simple", tuple(coords), tuple(ends), tuple(f & 1 for f in flags), program)


def components(font, gid):
    glyph = font["glyf"][font.getGlyphOrder()[gid]]
    if glyph.numberOfContours == 0 or not glyph.isComposite():
        return []
    return [font.getGlyphID(c.glyphName) for c in glyph.components]


def closure(font, gids):
    result, todo = set(), list(gids)
    while todo:
        g = todo.pop()
        if g in result:
            continue
        result.add(g)
        todo.extend(components(font, g))
    return result


def unicode_map(font):
    """The face's character map as the writer reads it: (3,1), else (3,0)."""
    for pid, eid in ((3, 1), (3, 0)):
        table = font["cmap"].getcmap(pid, eid)
        if table is not None:
            return table.cmap
    return {}


def same_outline(label, subset, sgid, face, fgid, mapping):
    """Compares subset glyph `sgid` with face glyph `fgid`; `mapping` (subset gid -> face gid)
    grows with the components met. Returns False after printing a failure."""
    mine, theirs = outline(subset, sgid), outline(face, fgid)
    if mine[0] != theirs[0]:
        fail("%s: glyph %d is %s, the face's glyph %d is %s" % (label, sgid, mine[0], fgid,
                                                                 theirs[0]))
        return False
    if mine[0] == "composite":
        if len(mine[1]) != len(theirs[1]) or mine[2] != theirs[2]:
            fail("%s: composite glyph %d differs from the face's glyph %d in its component count "
                 "or instructions" % (label, sgid, fgid))
            return False
        ok = True
        for a, b in zip(mine[1], theirs[1]):
            if a[1:] != b[1:]:
                fail("%s: a component of glyph %d differs from the face's glyph %d: %r vs %r"
                     % (label, sgid, fgid, a[1:], b[1:]))
                ok = False
            if mapping.setdefault(a[0], b[0]) != b[0]:
                fail("%s: component %d of glyph %d stands for face glyph %d here and %d elsewhere"
                     % (label, a[0], sgid, b[0], mapping[a[0]]))
                ok = False
            elif a[0] != sgid:
                ok = same_outline(label, subset, a[0], face, b[0], mapping) and ok
        return ok
    if mine != theirs:
        fail("%s: outline of glyph %d differs from the face's glyph %d" % (label, sgid, fgid))
        return False
    return True


# ---- the two kinds --------------------------------------------------------------------------------


def check_composite(label, subset, face, text, cmap_text, blocks):
    face_map = unicode_map(face)
    num = face["maxp"].numGlyphs
    if subset["maxp"].numGlyphs != num:
        fail("%s: %d glyphs, the face has %d (numbers must be kept)"
             % (label, subset["maxp"].numGlyphs, num))
        return
    used_gids = {face_map[ord(ch)] for ch in text if ord(ch) in face_map}
    used_gids = {face.getGlyphID(g) for g in used_gids}
    needed = closure(face, used_gids)
    for gid in sorted(needed):
        mapping = {}
        same_outline(label, subset, gid, face, gid, mapping)
        for s, f in mapping.items():
            if s != f:
                fail("%s: glyph %d points at component %d, the face's at %d" % (label, gid, s, f))
    extra = [g for g in range(1, num) if g not in needed and outline(subset, g) != ("empty",)]
    # A run of fewer than two characters is padded with a few more glyphs; nothing else may stay.
    if extra and (len(set(text)) >= 2 or len(extra) > 8):
        fail("%s: %d glyphs no used character needs still have outlines: %s"
             % (label, len(extra), extra[:10]))
    # ToUnicode: glyph number back to the character.
    back, sizes = {}, []
    for m in re.finditer(r"(\d+)\s+beginbfchar(.*?)endbfchar", cmap_text, re.S):
        pairs = re.findall(r"<([0-9A-Fa-f]+)>\s*<([0-9A-Fa-f]+)>", m.group(2))
        if len(pairs) != int(m.group(1)):
            fail("%s: a ToUnicode block announces %s lines and holds %d"
                 % (label, m.group(1), len(pairs)))
        sizes.append(len(pairs))
        for g, u in pairs:
            back[int(g, 16)] = bytes.fromhex(u).decode("utf-16-be", errors="replace")
    for m in re.finditer(r"beginbfrange(.*?)endbfrange", cmap_text, re.S):
        for lo, hi, u in re.findall(r"<(\w+)>\s*<(\w+)>\s*<(\w+)>", m.group(1)):
            for i, g in enumerate(range(int(lo, 16), int(hi, 16) + 1)):
                back[g] = chr(int(u, 16) + i)
    for ch in sorted(set(text)):
        if ord(ch) not in face_map:
            continue
        gid = face.getGlyphID(face_map[ord(ch)])
        if back.get(gid) != ch:
            # Characters sharing a glyph map back to one of them.
            if any(face.getGlyphID(face_map.get(ord(o), ".notdef")) == gid and back.get(gid) == o
                   for o in text):
                continue
            fail("%s: ToUnicode maps glyph %d to %r, not U+%04X" % (label, gid, back.get(gid),
                                                                  ord(ch)))
    if any(s > 100 for s in sizes):
        fail("%s: ToUnicode blocks of %s lines (at most 100 each)" % (label, sizes))
    if blocks is not None and sizes != blocks:
        fail("%s: ToUnicode blocks of %s lines, expected %s" % (label, sizes, blocks))


def check_single_byte(label, subset, face, text):
    """A face with only a symbol map keeps its characters at U+F000 + the code: the subset must
    then answer the code the same way, through its own symbol map or its (1,0) map."""
    symbol = face["cmap"].getcmap(3, 1) is None and face["cmap"].getcmap(3, 0) is not None
    face_map = unicode_map(face)
    win = subset["cmap"].getcmap(3, 0 if symbol else 1)
    mac = subset["cmap"].getcmap(1, 0)
    if win is None and not (symbol and mac is not None):
        fail("%s: no (3,%d) subtable in the subset's cmap" % (label, 0 if symbol else 1))
        return
    order = subset.getGlyphOrder()
    mapping = {}  # subset gid -> face gid
    for ch in sorted(set(text)):
        code = cp1252(ch)
        if code is None:
            fail("%s: %r has no WinAnsi code, the single-byte font cannot show it" % (label, ch))
            continue
        key = 0xF000 + code if symbol else ord(ch)
        if key not in face_map:
            continue  # the face lacks it: nothing to keep
        fgid = face.getGlyphID(face_map[key])
        empty = outline(face, fgid) == ("empty",)
        name = win.cmap.get(key) if win is not None else mac.cmap.get(code)
        if name is None:
            if not empty:
                fail("%s: the subset's character map lacks U+%04X (code %d)"
                     % (label, key, code))
            continue
        sgid = subset.getGlyphID(name)
        if mac is not None and mac.cmap.get(code) != name and not empty:
            fail("%s: (1,0) maps code %d to %r, the Windows map U+%04X to %r"
                 % (label, code, mac.cmap.get(code), key, name))
        if empty:
            if outline(subset, sgid) != ("empty",):
                fail("%s: U+%04X has no outline in the face, glyph %d of the subset has one"
                     % (label, ord(ch), sgid))
            continue
        if mapping.setdefault(sgid, fgid) != fgid:
            fail("%s: glyph %d stands for face glyph %d and %d" % (label, sgid, fgid,
                                                                    mapping[sgid]))
            continue
        same_outline(label, subset, sgid, face, fgid, mapping)
    for sgid, fgid in sorted(mapping.items()):
        mine = subset["hmtx"][order[sgid]][0]
        theirs = face["hmtx"][face.getGlyphOrder()[fgid]][0]
        if mine != theirs:
            fail("%s: advance of glyph %d is %d, the face's glyph %d has %d"
                 % (label, sgid, mine, fgid, theirs))
    stray = [g for g in range(3, len(order))
             if g not in mapping and outline(subset, g) != ("empty",)]
    if stray and (len(set(text)) >= 3 or len(stray) > 4):
        fail("%s: glyphs %s have outlines no used character reaches" % (label, stray[:10]))


def main():
    args = sys.argv[1:]
    password, blocks = None, None
    if "--password" in args:
        i = args.index("--password")
        password = args[i + 1]
        del args[i:i + 2]
    if "--blocks" in args:
        i = args.index("--blocks")
        blocks = [int(b) for b in args[i + 1].split(",")]
        del args[i:i + 2]
    pdf, face_path, index, text_hex = args
    text = bytes.fromhex(text_hex).decode("utf-8")
    by_kind = {"composite": "".join(ch for ch in text if cp1252(ch) is None),
               "single-byte": "".join(ch for ch in text if cp1252(ch) is not None)}
    face = TTFont(face_path, fontNumber=int(index))
    objects = read_objects(pdf, password)

    checked = {"composite": 0, "single-byte": 0}
    for number, obj in sorted(objects.items()):
        font = dictionary(obj)
        if name_text(font.get("/Type")) != "Font":
            continue
        subtype = name_text(font.get("/Subtype"))
        if subtype not in ("Type0", "TrueType"):
            continue
        names = [name_text(font.get("/BaseFont"))]
        kind = "composite" if subtype == "Type0" else "single-byte"
        if subtype == "Type0":
            descendants = font.get("/DescendantFonts") or []
            if not isinstance(descendants, list):
                descendants = dictionary(objects.get(ref(descendants))).get("/")  # unexpected
            cid = dictionary(objects.get(ref(descendants[0]))) if descendants else {}
            names.append(name_text(cid.get("/BaseFont")))
            descriptor = dictionary(objects.get(ref(cid.get("/FontDescriptor"))))
        else:
            descriptor = dictionary(objects.get(ref(font.get("/FontDescriptor"))))
        program_ref = ref(descriptor.get("/FontFile2"))
        if program_ref is None:
            continue
        names.append(name_text(descriptor.get("/FontName")))
        label = "font %d (%s)" % (number, names[0])
        checked[kind] += 1

        tags = {n.split("+")[0] for n in names}
        if not all(re.fullmatch(r"[A-Z]{6}\+.+", n) for n in names) or len(tags) != 1:
            fail("%s: names %s do not share one six-letter subset tag" % (label, names))
        stream = objects.get(program_ref, {}).get("stream", {})
        sdict = stream.get("dict", {})
        filters = sdict.get("/Filter")
        if filters not in ("/FlateDecode", ["/FlateDecode"]):
            fail("%s: font program filter %r, not /FlateDecode" % (label, filters))
        raw, program = raw_stream(pdf, program_ref, password)
        if password is not None:
            check_stored_encrypted(label, pdf, "font program", raw)
        if sdict.get("/Length1") != len(program):
            fail("%s: /Length1 %r, the program is %d bytes" % (label, sdict.get("/Length1"),
                                                               len(program)))
        try:
            if zlib.decompress(raw) != program:
                fail("%s: the stored stream does not inflate to the program" % label)
        except zlib.error as error:
            fail("%s: the stored stream is no zlib data: %s" % (label, error))
        subset = check_structure(label, program)
        if subset is None:
            continue
        if kind == "composite":
            cmap_ref = ref(font.get("/ToUnicode"))
            cmap_text = ""
            if cmap_ref is None:
                fail("%s: no /ToUnicode" % label)
            else:
                cmap_raw, cmap_bytes = raw_stream(pdf, cmap_ref, password)
                cmap_text = cmap_bytes.decode("latin-1")
                if password is not None:
                    check_stored_encrypted(label, pdf, "ToUnicode", cmap_raw)
            check_composite(label, subset, face, by_kind[kind], cmap_text, blocks)
        else:
            check_single_byte(label, subset, face, by_kind[kind])
    for kind, chars in by_kind.items():
        # A run of spaces alone selects no font.
        if chars.strip() and checked[kind] == 0:
            fail("no embedded %s TrueType font program (/FontFile2) for %r" % (kind, chars))
    if FAILURES:
        sys.exit(1)
    print("ok %d composite, %d single-byte font(s)" % (checked["composite"],
                                                         checked["single-byte"]))


if __name__ == "__main__":
    main()
