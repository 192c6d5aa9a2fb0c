#!/usr/bin/env python3
"""Writes pdf/StandardFontWidths.cpp: the advance widths of the 14 standard PDF fonts.

A standard font is never embedded, so the writer measures text with widths it carries itself. They
are taken from the AFM metric files of the URW base-35 fonts (Debian package fonts-urw-base35),
which are metric clones of the 14 core fonts:

  Helvetica family     NimbusSans-Regular, -Bold, -Italic, -BoldItalic
  Times family         NimbusRoman-Regular, -Bold, -Italic, -BoldItalic
  Courier family       NimbusMonoPS-Regular, -Bold, -Italic, -BoldItalic
  Symbol               StandardSymbolsPS
  ZapfDingbats         D050000L

Each row has 256 widths in thousandths of the font size, indexed by the byte code a page shows:

  rows 0-11   WinAnsiEncoding (ISO 32000-1, Annex D). The codes it leaves undefined (127, 129,
              141, 143, 144, 157) get the width of the bullet, as readers show them with it.
  rows 12-13  the font's built-in encoding, which the AFM files give as each glyph's code; codes
              127-160, 240 and 255 are 0.
  every row   codes 1-31 are 0; code 0 has the width of the space.

Where the widths the writer has always promised differ from the URW clones (the Euro of the
Helvetica family, code 0 of ZapfDingbats), the promised value is kept: PROMISED below holds those
entries, and the generated file lists every place where one of them overrode the AFM value.

Run from the source root; the output is committed and only changes with this script:

    python3 scripts/gen-standard-font-widths.py > pdf/StandardFontWidths.cpp

An AFM folder other than /usr/share/fonts/type1/urw-base35 can be given as the only argument.
"""

import os
import sys

AFM_FOLDER = "/usr/share/fonts/type1/urw-base35"

FONTS = [
    ("Helvetica", "NimbusSans-Regular"),
    ("Helvetica-Bold", "NimbusSans-Bold"),
    ("Helvetica-Oblique", "NimbusSans-Italic"),
    ("Helvetica-BoldOblique", "NimbusSans-BoldItalic"),
    ("Times-Roman", "NimbusRoman-Regular"),
    ("Times-Bold", "NimbusRoman-Bold"),
    ("Times-Italic", "NimbusRoman-Italic"),
    ("Times-BoldItalic", "NimbusRoman-BoldItalic"),
    ("Courier", "NimbusMonoPS-Regular"),
    ("Courier-Bold", "NimbusMonoPS-Bold"),
    ("Courier-Oblique", "NimbusMonoPS-Italic"),
    ("Courier-BoldOblique", "NimbusMonoPS-BoldItalic"),
    ("Symbol", "StandardSymbolsPS"),
    ("ZapfDingbats", "D050000L"),
]
TEXT_FONTS = 12  # rows 0-11 use WinAnsiEncoding

# WinAnsiEncoding, codes 32 to 255, by glyph name; None where the encoding defines no glyph.
WIN_ANSI = {}
for code, name in enumerate(
        "space exclam quotedbl numbersign dollar percent ampersand quotesingle parenleft "
        "parenright asterisk plus comma hyphen period slash zero one two three four five six "
        "seven eight nine colon semicolon less equal greater question at".split(), 32):
    WIN_ANSI[code] = name
for code in range(65, 91):
    WIN_ANSI[code] = chr(code)
for code, name in enumerate(
        "bracketleft backslash bracketright asciicircum underscore grave".split(), 91):
    WIN_ANSI[code] = name
for code in range(97, 123):
    WIN_ANSI[code] = chr(code)
for code, name in enumerate(
        "braceleft bar braceright asciitilde - "
        "Euro - quotesinglbase florin quotedblbase ellipsis dagger daggerdbl circumflex "
        "perthousand Scaron guilsinglleft OE - Zcaron - "
        "- quoteleft quoteright quotedblleft quotedblright bullet endash emdash tilde "
        "trademark scaron guilsinglright oe - zcaron Ydieresis "
        "space exclamdown cent sterling currency yen brokenbar section dieresis copyright "
        "ordfeminine guillemotleft logicalnot hyphen registered macron "
        "degree plusminus twosuperior threesuperior acute mu paragraph periodcentered "
        "cedilla onesuperior ordmasculine guillemotright onequarter onehalf threequarters "
        "questiondown "
        "Agrave Aacute Acircumflex Atilde Adieresis Aring AE Ccedilla "
        "Egrave Eacute Ecircumflex Edieresis Igrave Iacute Icircumflex Idieresis "
        "Eth Ntilde Ograve Oacute Ocircumflex Otilde Odieresis multiply "
        "Oslash Ugrave Uacute Ucircumflex Udieresis Yacute Thorn germandbls "
        "agrave aacute acircumflex atilde adieresis aring ae ccedilla "
        "egrave eacute ecircumflex edieresis igrave iacute icircumflex idieresis "
        "eth ntilde ograve oacute ocircumflex otilde odieresis divide "
        "oslash ugrave uacute ucircumflex udieresis yacute thorn ydieresis".split(), 123):
    WIN_ANSI[code] = None if name == "-" else name
assert sorted(WIN_ANSI) == list(range(32, 256)), "WinAnsiEncoding table has a gap"

# Entries of the table the writer has always promised: {row: {code: width}}.
PROMISED_COLUMNS = [0, 32, 48, 65, 97, 127, 128, 150, 169, 255]
PROMISED_ROWS = {
    (0, 2): [278, 278, 556, 667, 556, 350, 558, 556, 737, 500],
    (1, 3): [278, 278, 556, 722, 556, 350, 558, 556, 737, 556],
    (4,): [250, 250, 500, 722, 444, 350, 500, 500, 760, 500],
    (5,): [250, 250, 500, 722, 500, 350, 500, 500, 747, 500],
    (6,): [250, 250, 500, 611, 500, 350, 500, 500, 760, 444],
    (7,): [250, 250, 500, 667, 500, 350, 500, 500, 747, 444],
    (8, 9, 10, 11): [600] * 10,
    (12,): [250, 250, 500, 722, 631, 0, 0, 0, 753, 0],
    (13,): [250, 278, 911, 692, 789, 0, 0, 0, 595, 0],
}
PROMISED = {}
for rows, values in PROMISED_ROWS.items():
    for row in rows:
        PROMISED[row] = dict(zip(PROMISED_COLUMNS, values))


def read_afm(path):
    """Returns ({glyph name: width}, {code: width}) from the character metrics of an AFM file."""
    by_name = {}
    by_code = {}
    with open(path, encoding="latin-1") as afm:
        in_metrics = False
        for line in afm:
            line = line.strip()
            if line.startswith("StartCharMetrics"):
                in_metrics = True
                continue
            if line.startswith("EndCharMetrics"):
                break
            if not in_metrics or not line:
                continue
            fields = {}
            for item in line.split(";"):
                words = item.split()
                if words:
                    fields[words[0]] = words[1:]
            width = round(float(fields["WX"][0]))
            code = int(fields["C"][0])
            name = fields["N"][0]
            by_name.setdefault(name, width)
            if code >= 0:
                by_code[code] = width
    if not by_name:
        sys.exit("%s: no character metrics" % path)
    return by_name, by_code


def afm_row(index, afm_name, folder):
    by_name, by_code = read_afm(os.path.join(folder, afm_name + ".afm"))
    row = [0] * 256
    if index < TEXT_FONTS:
        for code, name in WIN_ANSI.items():
            glyph = name if name is not None else "bullet"
            if glyph not in by_name:
                sys.exit("%s.afm has no glyph %s (code %d)" % (afm_name, glyph, code))
            row[code] = by_name[glyph]
        row[127] = by_name["bullet"]
    else:
        for code in range(32, 256):
            if 127 <= code <= 160 or code in (240, 255):
                continue
            row[code] = by_code.get(code, 0)
    row[0] = by_name["space"]
    return row


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else AFM_FOLDER
    rows = []
    overrides = []
    for index, (base_font, afm_name) in enumerate(FONTS):
        row = afm_row(index, afm_name, folder)
        for code, width in sorted(PROMISED[index].items()):
            if row[code] != width:
                overrides.append("//   %-21s code %3d: %d (AFM %d)" % (base_font, code, width,
                                                                      row[code]))
                row[code] = width
        rows.append(row)

    out = []
    out.append("// Generated by scripts/gen-standard-font-widths.py from the AFM files of the URW "
               "base-35 fonts")
    out.append("// (fonts-urw-base35). Do not edit: change the script and run it again from the "
               "source root:")
    out.append("//")
    out.append("//     python3 scripts/gen-standard-font-widths.py > "
               "pdf/StandardFontWidths.cpp")
    out.append("//")
    out.append("// Entries where the writer's published widths differ from the URW metrics:")
    out.extend(overrides or ["//   none"])
    out.append("//")
    out.append("// clang-format off")
    out.append('#include "StandardFontWidths.h"')
    out.append("")
    out.append("namespace pdf {")
    out.append("")
    out.append("const std::array<std::array<uint16_t, 256>, 14> StandardFontWidths = {{")
    for index, row in enumerate(rows):
        out.append("    // %d %s (%s), codes 0 to 255, 16 a line" % (index, FONTS[index][0],
                                                                  FONTS[index][1]))
        out.append("    {{")
        for start in range(0, 256, 16):
            out.append("    %s," % ", ".join("%4d" % w for w in row[start:start + 16]))
        out.append("    }},")
    out.append("}};")
    out.append("")
    out.append("}  // namespace pdf")
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
