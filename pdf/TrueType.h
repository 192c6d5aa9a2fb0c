// Reading a TrueType face for text shown as glyph numbers: its Unicode character map (the format-4
// subtable of "cmap"), the advance widths of its glyphs, the face-wide metrics of a font
// descriptor, and the two texts a composite font needs from them: the /W widths array and the
// ToUnicode CMap. Everything comes from the face's table bytes (TFontTableFetch), so the reader
// runs without a font service and can be tested and fuzzed on bytes alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Sfnt.h"

namespace pdf {

// One segment of a format-4 character map, as stored.
struct TCMap4Segment {
  uint16_t endCount = 0;
  uint16_t startCount = 0;
  int16_t idDelta = 0;
  uint16_t idRangeOffset = 0;
};

// The Unicode character map of a face: the format-4 subtable chosen from a "cmap" table. The
// subtable is the first one for Windows Unicode (platform 3, encoding 1), else the last one for
// Windows Symbol (3, 0), else the first Unicode-platform (0) subtable in format 4.
class TCMap4 {
 public:
  TCMap4() = default;  // maps nothing
  // Throws std::runtime_error (kUnknownFontFormat) when the table offers none of these subtables,
  // when the chosen one is not format 4, or when any of its counts or offsets does not fit the
  // table: the length, segCountX2 (even, not zero), each segment (start not after end), and
  // every idRangeOffset, which must be even and reach into the glyph index array for each code
  // of its segment.
  explicit TCMap4(std::string_view cmapTable);

  // The offset of the subtable the constructor reads, as the table's encoding records give it
  // (it may point anywhere); nothing when the table offers none of the subtables above. Throws
  // kUnknownFontFormat when the encoding records run past the table.
  static std::optional<uint32_t> ChosenSubtable(std::string_view cmapTable);

  // The glyph for `code` in the first segment whose range holds it, by the format-4 rule of the
  // OpenType specification: idDelta is added to the code, or to a non-zero value of the glyph
  // index array (a zero value there is the missing glyph). 0 when no segment holds the code.
  uint16_t Lookup(uint16_t code) const;

  struct Mapping {
    uint16_t code;
    uint16_t glyph;
  };
  // Every code the map gives a glyph other than 0, ascending, each with the glyph of the first
  // segment that holds it (segments may overlap in damaged or older faces). Code 0xFFFF, which
  // ends the last segment of every map, and the surrogate codes D800-DFFF, which are not
  // characters, are left out.
  std::vector<Mapping> Mappings() const;

  const std::vector<TCMap4Segment>& Segments() const { return segments_; }
  const std::vector<uint16_t>& GlyphIdArray() const { return glyphIdArray_; }

 private:
  uint16_t SegmentGlyph(size_t segment, uint16_t code) const;

  std::vector<TCMap4Segment> segments_;
  std::vector<uint16_t> glyphIdArray_;
  bool ordered_ = true;  // each segment ends before the next one starts
};

// One character of a face, for text shown as glyph numbers.
struct TCharEntry {
  uint16_t code = 0;   // Unicode value
  uint16_t glyph = 0;  // glyph number
  uint32_t width = 0;  // advance width, thousandths of the font size
  bool used = false;   // shown on some page
};

// The reader of one Unicode (composite) font entry: glyph numbers and widths while pages are
// written, and the /W array and the ToUnicode CMap when the font is written. Not copyable: it
// records which characters were used.
class TTTFData {
 public:
  // Fetches "cmap", "hmtx", "maxp", "head" and "hhea" (and "post", when the face has one long
  // enough, for the fixed-pitch flag), then builds the character table from the face's Unicode map.
  // Throws std::runtime_error: kCannotReceiveFontData when one of the five tables is missing;
  // kUnknownFontFormat when a table is too short for what is read from it or holds values no
  // face may have (no glyphs, no horizontal metrics, units per em outside 16 to 16384, a loca
  // format other than 0 or 1), when the character map is not a usable format 4 (see TCMap4), or
  // when it maps no character to a glyph of the face. Codes mapped to glyph numbers the face does
  // not have are treated as not covered. `fetch` is kept for the tables of the subset.
  explicit TTTFData(TFontTableFetch fetch);
  TTTFData(const TTTFData&) = delete;
  TTTFData& operator=(const TTTFData&) = delete;

  // The glyph for Unicode value `u`, marking its entry used. A character the face does not cover
  // is shown with the first entry of the character table, which is then marked used instead.
  uint16_t GlyphForChar(uint16_t u);
  // The width of `u` (or of the first entry for a character not covered); marks nothing.
  uint32_t WidthForChar(uint16_t u) const;
  // The glyph the map gives `code`, 0 when the face does not cover it; marks nothing.
  uint16_t GlyphOfCode(uint16_t code) const;

  // The value of a CIDFontType2's /W key: for every used entry, in code order, its glyph, then
  // its width in brackets, without separators: "[3[278]17[556]]"; "[]" when nothing is used.
  std::string WidthsArray() const;

  // Appends the font program of the composite font: an sfnt file of the face's own tables in
  // which only the outlines of the used characters' glyphs (with the components of composite
  // glyphs) remain. Glyph numbers do not change, so "cmap", "hmtx", "hhea", "maxp" and the hinting
  // tables are written as the face has them; "loca" is rewritten for the shorter "glyf". Tables,
  // in this order: hhea, loca, cmap, head, maxp, cvt, prep, glyf, hmtx, fpgm; "cvt ", "prep" and
  // "fpgm" only when the face has them. Each starts on a multiple of four bytes; the head
  // checkSumAdjustment is recomputed for the new file.
  // A font needs at least two glyphs that some readers will take: when fewer than two entries
  // are used, the quotation mark (U+0022) and then the first entries of the character table are
  // marked used until two are (or the table has no more), so they also appear in the /W array
  // and the ToUnicode CMap written afterwards.
  // Throws std::runtime_error: kCannotReceiveFontData when the face has no "loca" or "glyf";
  // kUnknownFontFormat when "loca" does not fit "glyf" or a kept glyph is damaged (see
  // sfntsubset::TGlyphTable).
  void WriteSubset(std::string& out);

  // Appends the ToUnicode CMap of the used entries (ISO 32000-1, 9.10.3): glyph number to Unicode
  // value, in bfchar blocks of at most 100 lines, each line ended by a carriage return. The
  // codespace is <0000> <FFFF>, the two-byte codes of Identity-H that the glyph numbers are
  // shown with. `resourceName` (such as TT1) names the CMap "TT1+0"; it must be non-empty and of
  // letters and digits only, or std::invalid_argument is thrown.
  void WriteToUnicode(std::string_view resourceName, std::string& out) const;

  // Face values read by the constructor.
  bool FixedPitch() const { return fixedPitch_; }  // "post" isFixedPitch; false without "post"
  uint16_t NumGlyphs() const { return numGlyphs_; }
  uint16_t UnitsPerEm() const { return unitsPerEm_; }
  int16_t IndexToLocFormat() const { return indexToLocFormat_; }  // 0 short, 1 long offsets
  uint16_t NumberOfHMetrics() const { return numberOfHMetrics_; }
  // The advance width of glyph `glyph` in thousandths of the font size: the advance of its
  // horizontal metric (the last one for glyphs beyond them; metric 0 for every glyph of a
  // fixed-pitch face) × 1000 ÷ units per em, truncated.
  uint32_t GlyphWidth(uint16_t glyph) const;

  // Sorted by code; entries only ever change from unused to used.
  const std::vector<TCharEntry>& CharTable() const { return charTable_; }
  const TCMap4& CMap() const { return cmap_; }

  // The tables as the face delivered them, for the subset.
  const std::string& CmapBytes() const { return cmapBytes_; }
  const std::string& HmtxBytes() const { return hmtxBytes_; }
  const std::string& MaxpBytes() const { return maxpBytes_; }
  const std::string& HeadBytes() const { return headBytes_; }
  const std::string& HheaBytes() const { return hheaBytes_; }
  // A further table of the face; throws std::runtime_error (kCannotReceiveFontData) when the face
  // has none.
  std::string FetchTable(std::string_view tag) const;

 private:
  const TCharEntry* Find(uint16_t u) const;
  void UseAtLeastTwoEntries();

  TFontTableFetch fetch_;
  std::string cmapBytes_;
  std::string hmtxBytes_;
  std::string maxpBytes_;
  std::string headBytes_;
  std::string hheaBytes_;
  bool fixedPitch_ = false;
  uint16_t numGlyphs_ = 0;
  uint16_t unitsPerEm_ = 0;
  int16_t indexToLocFormat_ = 0;
  uint16_t numberOfHMetrics_ = 0;
  TCMap4 cmap_;
  std::vector<TCharEntry> charTable_;
};

// The face-wide values of a font descriptor, in thousandths of the font size (font units × 1000 ÷
// units per em, truncated toward zero) where they are lengths.
struct TTrueTypeMetrics {
  uint16_t unitsPerEm = 0;
  int32_t ascent = 0;     // OS/2 sTypoAscender, or "hhea" ascender without those fields
  int32_t descent = 0;    // OS/2 sTypoDescender, or "hhea" descender; negative below the baseline
  int32_t capHeight = 0;  // OS/2 sCapHeight (version 2 on); 0 when the face does not say
  int32_t xMin = 0;       // "head" glyph bounding box
  int32_t yMin = 0;
  int32_t xMax = 0;
  int32_t yMax = 0;
  double italicAngle = 0;       // "post", degrees counter-clockwise from the vertical
  bool fixedPitch = false;      // "post" isFixedPitch
  uint16_t weightClass = 400;   // OS/2 usWeightClass; 400 without OS/2
  uint16_t embeddingFlags = 0;  // OS/2 fsType (0: installable); 0 without OS/2
};

// Reads "head" and "hhea" (required, as TTTFData reads them) and "OS/2" and "post" (optional:
// fields a shorter table does not hold keep the fallbacks above). Throws std::runtime_error as
// TTTFData does for missing or damaged required tables.
TTrueTypeMetrics ReadFaceMetrics(const TFontTableFetch& fetch);

}  // namespace pdf
