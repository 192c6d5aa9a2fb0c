// What the two embedded-font builders share (the composite font's subset in TrueType.cpp and the
// single-byte font's compact subset in AnsiFontSubset.cpp): the glyph records read from "loca"
// and "glyf", the walk over a composite glyph's components and the closure it gives, horizontal
// metrics by glyph, the table checksum, and the writing of an sfnt file from its tables.
// Private to the pdf library.
//
// Every read is checked against the face's tables: a face whose "loca" offsets fall outside
// "glyf" or go backwards, whose kept glyphs are cut short, or whose composite glyphs name
// components past their own data throws std::runtime_error (kUnknownFontFormat), never reads
// outside the bytes it was given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Sfnt.h"

namespace pdf::sfntsubset {

// Fixed sizes and offsets of the tables the builders patch or copy.
inline constexpr size_t kHeadSize = 54;  // through glyphDataFormat
inline constexpr size_t kHeadCheckSumAdjustment = 8;
inline constexpr size_t kHeadUnitsPerEm = 18;  // 16 to 16384 in a sound face
inline constexpr size_t kHeadIndexToLocFormat = 50;
inline constexpr size_t kHheaSize = 36;
inline constexpr size_t kHheaNumberOfHMetrics = 34;
inline constexpr size_t kMaxpSize = 32;  // version 1.0, the one of TrueType outlines
inline constexpr size_t kMaxpNumGlyphs = 4;

// A glyph header: numberOfContours and the bounding box. Shorter outline data is damaged.
inline constexpr size_t kGlyphHeaderSize = 10;

// The TrueType table checksum: the sum, modulo 2^32, of the data read as big-endian 32-bit
// values, the last partial value padded with zero bytes.
uint32_t TableChecksum(std::string_view data);

void PutU16(std::string& out, size_t offset, uint16_t value);
void PutU32(std::string& out, size_t offset, uint32_t value);
void AppendU16(std::string& out, uint16_t value);
void AppendU32(std::string& out, uint32_t value);

// Calls visit(offset, component) for each component of the composite glyph `glyph` (its whole
// outline data), where `offset` is the position of the component's 16-bit glyph index inside
// `glyph`. The list starts after the glyph header; each component is flags, glyph index, two
// arguments (words with ARG_1_AND_2_ARE_WORDS, bytes otherwise) and an optional scale (one, two or
// four 2.14 values), and the list goes on while MORE_COMPONENTS is set (OpenType "glyf"). It
// stops at the end of the glyph's data; a component cut off by that end throws
// kUnknownFontFormat.
template <typename Visit>
void ForEachComponent(std::string_view glyph, Visit&& visit);

// Whether outline data is a composite glyph: a negative numberOfContours.
bool IsComposite(std::string_view glyph);

// The glyphs of a face: each glyph's outline data in "glyf" as "loca" places it, and whether the
// subset keeps it.
class TGlyphTable {
 public:
  // Reads numGlyphs + 1 offsets from `loca` (16-bit halves for indexToLocFormat 0, 32-bit values
  // for 1); they must not decrease and must stay within `glyf`. Throws kUnknownFontFormat
  // otherwise.
  TGlyphTable(std::string glyf, std::string_view loca, uint16_t numGlyphs,
              int16_t indexToLocFormat);

  uint16_t Count() const { return static_cast<uint16_t>(records_.size()); }
  // The glyph's outline data as the face has it, empty once it is dropped.
  std::string_view Data(uint16_t glyph) const;
  uint32_t Length(uint16_t glyph) const { return records_.at(glyph).length; }
  bool Kept(uint16_t glyph) const { return records_.at(glyph).keep; }
  // Marks a glyph kept; numbers the face does not have are ignored.
  void Keep(uint16_t glyph);

  // Keeps every component of every kept composite glyph, and their components in turn. Each
  // glyph is walked once, so a composite naming itself, or a loop of composites, ends. Throws
  // kUnknownFontFormat when a kept glyph with data is shorter than a glyph header or a
  // component list runs past its glyph.
  void KeepComponents();
  // Gives every glyph not kept the length 0: its outline leaves the font, its number stays.
  void DropUnkept();

 private:
  struct Record {
    uint32_t offset = 0;
    uint32_t length = 0;
    bool keep = false;
  };
  std::string glyf_;
  std::vector<Record> records_;
};

// A horizontal metric of the face: advance width and left side bearing, raw 16-bit values.
struct THorMetric {
  uint16_t advance = 0;
  uint16_t leftSideBearing = 0;
};

// The metric of glyph `glyph` in "hmtx": its own long metric below numberOfHMetrics, otherwise the
// last metric's advance with its entry of the left side bearing array. Throws kUnknownFontFormat
// when the table is too short for it.
THorMetric HorizontalMetric(std::string_view hmtx, uint16_t numberOfHMetrics, uint16_t glyph);

// One table of an sfnt file to write.
struct TSfntTable {
  uint32_t tag = 0;
  std::string data;
};

// Appends an sfnt file (TrueType outlines, version 1.0) of `tables`, in the order given, to
// `out`: the offset table with the binary-search values for the number of tables, one directory
// entry per table (tag, checksum, offset, length), then the data, each table starting on a
// multiple of four bytes with zero bytes in between, as the sfnt format requires. When a "head"
// table of at least kHeadSize bytes is among them, its checkSumAdjustment is set so that the whole
// file sums to 0xB1B0AFBA, its own checksum taken with that field zeroed (OpenType "head").
void WriteSfnt(std::vector<TSfntTable> tables, std::string& out);

// ---- template definition ----------------------------------------------------------------------

template <typename Visit>
void ForEachComponent(std::string_view glyph, Visit&& visit) {
  constexpr uint16_t kArgsAreWords = 0x0001;
  constexpr uint16_t kHaveScale = 0x0008;
  constexpr uint16_t kMoreComponents = 0x0020;
  constexpr uint16_t kHaveXYScale = 0x0040;
  constexpr uint16_t kHaveTwoByTwo = 0x0080;
  const TSfntReader reader(glyph);
  uint64_t at = kGlyphHeaderSize;
  while (at < glyph.size()) {
    const uint16_t flags = reader.U16(at);
    const uint64_t size = 4 + ((flags & kArgsAreWords) != 0 ? 4 : 2) +
                          ((flags & kHaveScale) != 0      ? 2
                           : (flags & kHaveXYScale) != 0  ? 4
                           : (flags & kHaveTwoByTwo) != 0 ? 8
                                                          : 0);
    reader.Require(at, size);
    visit(static_cast<size_t>(at + 2), reader.U16(at + 2));
    at += size;
    if ((flags & kMoreComponents) == 0) break;
  }
}

}  // namespace pdf::sfntsubset
