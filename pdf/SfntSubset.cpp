/*
 * Implements the helpers the subset builders share: big-endian packing, the table checksum, glyph
 * records read from loca, the closure of kept glyphs over their components, metric lookup and the
 * sfnt writer. A caller builds a TGlyphTable, marks glyphs with Keep, then calls KeepComponents
 * and DropUnkept last. DropUnkept zeroes lengths, so a glyph kept after it would keep no outline
 * and yield no components. WriteSfnt lays out the directory and the data in the order given, then
 * patches head's checkSumAdjustment over the finished bytes.
 */
#include "SfntSubset.h"

#include <stdexcept>
#include <utility>

#include "Resources.h"

namespace pdf::sfntsubset {

namespace {

constexpr uint32_t kHeadTag = SfntTag("head");
constexpr uint32_t kChecksumMagic = 0xB1B0AFBA;

}  // namespace

uint32_t TableChecksum(std::string_view data) {
  uint32_t sum = 0;
  for (size_t at = 0; at < data.size(); at += 4) {
    uint32_t value = 0;
    for (size_t n = 0; n < 4; ++n) {
      // Bytes past the end count as zero, so the six bytes 01 02 03 04 05 06 sum as 0x01020304 +
      // 0x05060000.
      value = value << 8 | (at + n < data.size() ? static_cast<uint8_t>(data[at + n]) : 0u);
    }
    sum += value;
  }
  return sum;
}

void PutU16(std::string& out, size_t offset, uint16_t value) {
  // This writes in place, so `out` must already reach offset + 2.
  out[offset] = static_cast<char>(value >> 8);
  out[offset + 1] = static_cast<char>(value & 0xFF);
}

void PutU32(std::string& out, size_t offset, uint32_t value) {
  PutU16(out, offset, static_cast<uint16_t>(value >> 16));
  PutU16(out, offset + 2, static_cast<uint16_t>(value & 0xFFFF));
}

void AppendU16(std::string& out, uint16_t value) {
  out += static_cast<char>(value >> 8);
  out += static_cast<char>(value & 0xFF);
}

void AppendU32(std::string& out, uint32_t value) {
  AppendU16(out, static_cast<uint16_t>(value >> 16));
  AppendU16(out, static_cast<uint16_t>(value & 0xFFFF));
}

bool IsComposite(std::string_view glyph) {
  // S16 throws when the data is shorter than the 2-byte numberOfContours field.
  return TSfntReader(glyph).S16(0) < 0;
}

// ---- glyph records ------------------------------------------------------------------------------

TGlyphTable::TGlyphTable(std::string glyf, std::string_view loca, uint16_t numGlyphs,
                         int16_t indexToLocFormat)
    : glyf_(std::move(glyf)) {
  // Any other value leaves the width of a loca entry unknown.
  if (indexToLocFormat != 0 && indexToLocFormat != 1) ThrowDamagedFace();
  const TSfntReader reader(loca);
  const uint64_t entrySize = indexToLocFormat == 0 ? 2 : 4;
  // There are numGlyphs + 1 entries because glyph g ends where glyph g + 1 begins. For example, 3
  // glyphs in format 0 need 8 bytes of loca.
  reader.Require(0, (uint64_t{numGlyphs} + 1) * entrySize);
  const auto offsetAt = [&](uint32_t index) -> uint64_t {
    // Format 0 stores offsets halved, so a stored 0x0010 means byte 32.
    return indexToLocFormat == 0 ? uint64_t{reader.U16(index * 2u)} * 2 : reader.U32(index * 4u);
  };
  records_.resize(numGlyphs);
  uint64_t start = offsetAt(0);
  for (uint32_t g = 0; g < numGlyphs; ++g) {
    const uint64_t end = offsetAt(g + 1);
    // Each end is checked against the previous end and against glyf's size, so every record lies
    // inside glyf and Data never slices out of range.
    if (end < start || end > glyf_.size()) ThrowDamagedFace();
    records_[g].offset = static_cast<uint32_t>(start);
    records_[g].length = static_cast<uint32_t>(end - start);
    start = end;
  }
}

std::string_view TGlyphTable::Data(uint16_t glyph) const {
  // at() throws std::out_of_range for a glyph number at or above Count.
  const Record& r = records_.at(glyph);
  return std::string_view(glyf_).substr(r.offset, r.length);
}

void TGlyphTable::Keep(uint16_t glyph) {
  if (glyph < records_.size()) records_[glyph].keep = true;
}

void TGlyphTable::KeepComponents() {
  // A work list of kept glyphs still to look at: a glyph enters it once, when it becomes kept, so
  // the walk ends however the composites name each other.
  std::vector<uint16_t> pending;
  for (uint16_t g = 0; g < Count(); ++g) {
    if (records_[g].keep) pending.push_back(g);
  }
  while (!pending.empty()) {
    const uint16_t glyph = pending.back();
    pending.pop_back();
    const std::string_view data = Data(glyph);
    // A glyph with no outline has no header to read and no components.
    if (data.empty()) continue;
    if (data.size() < kGlyphHeaderSize) ThrowDamagedFace();
    if (!IsComposite(data)) continue;
    ForEachComponent(data, [&](size_t, uint16_t component) {
      // A component number past the face is skipped rather than thrown on.
      if (component >= Count() || records_[component].keep) return;
      records_[component].keep = true;
      pending.push_back(component);
    });
  }
}

void TGlyphTable::DropUnkept() {
  for (Record& r : records_) {
    // Only the length is cleared. The offset stays, so Data gives an empty view.
    if (!r.keep) r.length = 0;
  }
}

// ---- metrics ------------------------------------------------------------------------------------

THorMetric HorizontalMetric(std::string_view hmtx, uint16_t numberOfHMetrics, uint16_t glyph) {
  // Without any long metric, the glyphs above it have no advance to fall back on.
  if (numberOfHMetrics == 0) ThrowDamagedFace();
  const TSfntReader reader(hmtx);
  if (glyph < numberOfHMetrics) {
    return {reader.U16(uint64_t{glyph} * 4), reader.U16(uint64_t{glyph} * 4 + 2)};
  }
  const uint64_t last = uint64_t{numberOfHMetrics - 1u} * 4;
  // With 3 long metrics, glyph 5 takes its advance from byte 8, the last long metric, and its
  // bearing from 12 + (5 - 3) * 2 = 16.
  const uint64_t bearing = uint64_t{numberOfHMetrics} * 4 + (glyph - numberOfHMetrics) * 2u;
  return {reader.U16(last), reader.U16(bearing)};
}

// ---- writing ------------------------------------------------------------------------------------

void WriteSfnt(std::vector<TSfntTable> tables, std::string& out) {
  const auto numTables = static_cast<uint16_t>(tables.size());
  uint16_t power = 1;
  uint16_t entrySelector = 0;
  // Finds the largest power of two not above numTables. For 10 tables this gives power 8 and
  // entrySelector 3, so searchRange is 128 and rangeShift is 160 - 128 = 32.
  while (power * 2 <= numTables) {
    power = static_cast<uint16_t>(power * 2);
    ++entrySelector;
  }
  const auto searchRange = static_cast<uint16_t>(power * 16);

  // The head table's own checksum is taken with checkSumAdjustment zeroed; the adjustment is
  // filled in once the whole file is known.
  TSfntTable* head = nullptr;
  for (TSfntTable& t : tables) {
    if (t.tag == kHeadTag && t.data.size() >= kHeadSize) {
      head = &t;
      // The field is zeroed before the directory checksums are taken, so head's recorded checksum
      // does not include the adjustment.
      PutU32(t.data, kHeadCheckSumAdjustment, 0);
    }
  }

  // Positions are kept relative to start, so the font can be appended after bytes already in
  // `out`.
  const size_t start = out.size();
  AppendU32(out, 0x00010000);
  AppendU16(out, numTables);
  AppendU16(out, searchRange);
  AppendU16(out, entrySelector);
  AppendU16(out, static_cast<uint16_t>(numTables * 16 - searchRange));
  const auto align = [](uint64_t n) { return (n + 3) / 4 * 4; };
  // Table data begins after the 12-byte offset table and 16 bytes per directory entry.
  uint64_t offset = 12 + uint64_t{numTables} * 16;
  size_t headOffset = 0;
  for (const TSfntTable& t : tables) {
    // Directory offsets are 32-bit, so a table that would end past that range cannot be placed.
    if (offset + t.data.size() > 0xFFFFFFFFu) throw std::length_error("font program too large");
    if (&t == head) headOffset = static_cast<size_t>(offset);
    AppendU32(out, t.tag);
    AppendU32(out, TableChecksum(t.data));
    AppendU32(out, static_cast<uint32_t>(offset));
    AppendU32(out, static_cast<uint32_t>(t.data.size()));
    // The next table starts on a 4-byte boundary, while the recorded length stays the unpadded
    // size.
    offset = align(offset + t.data.size());
  }
  for (const TSfntTable& t : tables) {
    out += t.data;
    // The zero padding fills exactly the gaps that the offsets above skip.
    out.append(align(t.data.size()) - t.data.size(), '\0');
  }
  if (head) {
    // This is the checksum of the finished font with the adjustment still zero. The field sits
    // 4-aligned within the font, so storing constant minus sum (mod 2^32) there raises the total
    // to the constant.
    const uint32_t missing = kChecksumMagic - TableChecksum(std::string_view(out).substr(start));
    PutU32(out, start + headOffset + kHeadCheckSumAdjustment, missing);
  }
}

}  // namespace pdf::sfntsubset
