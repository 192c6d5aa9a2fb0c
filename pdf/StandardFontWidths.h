// Advance widths of the 14 standard PDF fonts, which the writer never embeds and so must measure
// itself. Generated into StandardFontWidths.cpp by scripts/gen-standard-font-widths.py from the
// metric files of the URW base-35 fonts, metric clones of the core fonts.
#pragma once

#include <array>
#include <cstdint>

namespace pdf {

// [standard index][byte code] → width in thousandths of the font size. Rows in the order
// Helvetica, -Bold, -Oblique, -BoldOblique, Times-Roman, -Bold, -Italic, -BoldItalic, Courier,
// -Bold, -Oblique, -BoldOblique, Symbol, ZapfDingbats. Rows 0-11 are indexed by WinAnsiEncoding
// code (its undefined codes 127, 129, 141, 143, 144 and 157 have the bullet's width), rows 12 and
// 13 by the font's built-in code (0 for 127-160, 240 and 255). Codes 1-31 are 0 everywhere; code 0
// has the width of the space (250 in ZapfDingbats).
extern const std::array<std::array<uint16_t, 256>, 14> StandardFontWidths;

}  // namespace pdf
