// The embedded font program of a single-byte TrueType font: a new, compact font holding only the
// glyphs of the characters used (and the components of composite glyphs), renumbered from 3
// after three empty leading glyphs, with a character map that reaches them both by WinAnsi code
// and by Unicode value. Private to the pdf library.
#pragma once

#include <functional>
#include <span>
#include <string>

#include "Sfnt.h"

namespace pdf {

class TAnsiFontSubset {
 public:
  // `tables` delivers the face's tables; `fontFile` the whole font file of the face, for the
  // faces that are embedded whole.
  TAnsiFontSubset(std::string faceName, TFontTableFetch tables,
                  std::function<std::string()> fontFile);

  // Appends the font program for the used characters `codes` (Unicode values of the WinAnsi
  // codes shown, ascending) to `out`; nothing when there are none. The face "Marlett" (in any
  // letter case), whose symbol map no Unicode value reaches, is appended whole.
  //
  // The new font: glyphs 0, 1 and 2 are empty (2 is the space, with the face's metric of glyph
  // 1), then the kept glyphs with outline data as 3, 4, … in the face's order, component indices
  // of composite glyphs rewritten to the new numbers. "cmap" has a Macintosh format-0 subtable
  // (WinAnsi code to glyph) and a Windows Unicode format-4 one; "hmtx" has one long metric per
  // glyph; "loca" is short (each glyph padded to an even length), or long should the outlines
  // pass the 128 KB a short one can address; "head", "hhea" and "maxp" are the face's with their
  // counts and formats set; "name" and "post" are fixed tables; "cvt ", "fpgm" and "prep" are
  // copied when the face has them. Tables are sorted by tag and written back to back.
  // A single used character also keeps the quotation mark (U+0022), and so do exactly two whose
  // second is the no-break space, so that the font never holds a single glyph. A symbol font,
  // whose map holds its characters at F000 plus their byte code, is read there, and its glyphs
  // are reached in the new font by the characters' codes.
  //
  // Throws std::runtime_error: kCannotReceiveFontData when the face lacks a table other than the
  // three hinting tables; kOffsetError when the chosen character-map subtable lies outside
  // "cmap"; kUnknownFontFormat when a table is too short or damaged (see TCMap4 and
  // sfntsubset::TGlyphTable).
  void BuildSubset(std::span<const char16_t> codes, std::string& out) const;
  // Whether BuildSubset appends the whole font file rather than a subset.
  bool EmbedsWholeFile() const;

 private:
  std::string faceName_;
  TFontTableFetch tables_;
  std::function<std::string()> fontFile_;
};

}  // namespace pdf
