#include "TrueType.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <utility>

#include "Format.h"
#include "Resources.h"
#include "SfntSubset.h"

namespace pdf {

namespace {

// Font units to thousandths of the font size, truncated toward zero.
int32_t Thousandths(int32_t units, uint16_t unitsPerEm) {
  return static_cast<int32_t>(int64_t{units} * 1000 / unitsPerEm);
}

// Fixed sizes and offsets of the OpenType tables read here.
constexpr uint64_t kHeadSize = 54;  // through glyphDataFormat
constexpr uint64_t kHeadUnitsPerEm = 18;
constexpr uint64_t kHeadXMin = 36;
constexpr uint64_t kHeadIndexToLocFormat = 50;
constexpr uint64_t kHheaSize = 36;
constexpr uint64_t kHheaAscender = 4;
constexpr uint64_t kHheaNumberOfHMetrics = 34;
constexpr uint64_t kMaxpNumGlyphs = 4;
constexpr uint64_t kPostItalicAngle = 4;
constexpr uint64_t kPostIsFixedPitch = 12;
constexpr uint64_t kOs2WeightClass = 4;
constexpr uint64_t kOs2FsType = 8;
constexpr uint64_t kOs2TypoAscender = 68;
constexpr uint64_t kOs2CapHeight = 88;

// Units per em as every reader of a face needs it; the OpenType range is 16 to 16384.
uint16_t ReadUnitsPerEm(const TSfntReader& head) {
  head.Require(0, kHeadSize);
  const uint16_t unitsPerEm = head.U16(kHeadUnitsPerEm);
  if (unitsPerEm < 16 || unitsPerEm > 16384) ThrowDamagedFace();
  return unitsPerEm;
}

}  // namespace

// ---- the format-4 character map -------------------------------------------------------------

std::optional<uint32_t> TCMap4::ChosenSubtable(std::string_view cmapTable) {
  const TSfntReader cmap(cmapTable);
  // Header: version, numTables, then encoding records of platform, encoding and offset.
  const uint16_t numTables = cmap.U16(2);
  cmap.Require(4, uint64_t{numTables} * 8);
  std::optional<uint32_t> windowsUnicode;
  std::optional<uint32_t> windowsSymbol;
  std::optional<uint32_t> unicodePlatform;
  for (uint16_t n = 0; n < numTables; ++n) {
    const uint64_t record = 4 + uint64_t{n} * 8;
    const uint16_t platform = cmap.U16(record);
    const uint16_t encoding = cmap.U16(record + 2);
    const uint32_t offset = cmap.U32(record + 4);
    if (platform == 3 && encoding == 1) {
      windowsUnicode = offset;
      break;
    }
    if (platform == 3 && encoding == 0) windowsSymbol = offset;
    // A Unicode-platform subtable serves only when it is in the format this reader knows.
    if (platform == 0 && !unicodePlatform && cmap.Has(offset, 2) && cmap.U16(offset) == 4) {
      unicodePlatform = offset;
    }
  }
  return windowsUnicode ? windowsUnicode : windowsSymbol ? windowsSymbol : unicodePlatform;
}

TCMap4::TCMap4(std::string_view cmapTable) {
  const TSfntReader cmap(cmapTable);
  const std::optional<uint32_t> chosen = ChosenSubtable(cmapTable);
  if (!chosen) ThrowDamagedFace();

  // Subtable header: format, length, language, segCountX2, searchRange, entrySelector,
  // rangeShift; then endCount[n], reservedPad, startCount[n], idDelta[n], idRangeOffset[n] and
  // the glyph index array up to the subtable's length.
  if (cmap.U16(*chosen) != 4) ThrowDamagedFace();
  const uint16_t length = cmap.U16(*chosen + 2);
  cmap.Require(*chosen, length);
  const TSfntReader table(cmapTable.substr(*chosen, length));
  const uint16_t segCountX2 = table.U16(6);
  if (segCountX2 == 0 || segCountX2 % 2 != 0) ThrowDamagedFace();
  const size_t segCount = segCountX2 / 2;
  const uint64_t endCounts = 14;
  const uint64_t startCounts = endCounts + segCountX2 + 2;
  const uint64_t idDeltas = startCounts + segCountX2;
  const uint64_t idRangeOffsets = idDeltas + segCountX2;
  const uint64_t glyphIds = idRangeOffsets + segCountX2;
  table.Require(0, glyphIds);

  segments_.resize(segCount);
  for (size_t i = 0; i < segCount; ++i) {
    TCMap4Segment& s = segments_[i];
    s.endCount = table.U16(endCounts + 2 * i);
    s.startCount = table.U16(startCounts + 2 * i);
    s.idDelta = table.S16(idDeltas + 2 * i);
    s.idRangeOffset = table.U16(idRangeOffsets + 2 * i);
  }
  glyphIdArray_.resize((length - glyphIds) / 2);
  for (size_t n = 0; n < glyphIdArray_.size(); ++n) glyphIdArray_[n] = table.U16(glyphIds + 2 * n);

  // Segments in ascending order without overlap, as the OpenType specification has them, can be
  // searched; older and damaged faces are read segment by segment.
  ordered_ = std::adjacent_find(segments_.begin(), segments_.end(),
                                [](const TCMap4Segment& a, const TCMap4Segment& b) {
                                  return a.endCount >= b.startCount;
                                }) == segments_.end();

  // The idRangeOffset of segment i counts bytes from its own position in the idRangeOffset array;
  // the index it gives grows with the code, so checking the first and the last code read of each
  // segment keeps every lookup inside the glyph index array.
  for (size_t i = 0; i < segCount; ++i) {
    const TCMap4Segment& s = segments_[i];
    if (s.startCount > s.endCount) ThrowDamagedFace();
    if (s.idRangeOffset == 0) continue;
    if (s.idRangeOffset % 2 != 0) ThrowDamagedFace();
    const uint16_t last = std::min<uint16_t>(s.endCount, 0xFFFE);
    if (s.startCount > last) continue;
    const int64_t first = int64_t{s.idRangeOffset / 2} + int64_t(i) - int64_t(segCount);
    if (first < 0 || first + (last - s.startCount) >= int64_t(glyphIdArray_.size()))
      ThrowDamagedFace();
  }
}

uint16_t TCMap4::SegmentGlyph(size_t segment, uint16_t code) const {
  const TCMap4Segment& s = segments_[segment];
  if (s.idRangeOffset == 0) return static_cast<uint16_t>(code + s.idDelta);
  const size_t index = s.idRangeOffset / 2 + (code - s.startCount) + segment - segments_.size();
  // The constructor checked the index for the codes Mappings reads; Lookup may also ask for
  // 0xFFFF, which that check leaves out.
  if (index >= glyphIdArray_.size()) return 0;
  const uint16_t value = glyphIdArray_[index];
  return value == 0 ? 0 : static_cast<uint16_t>(value + s.idDelta);
}

uint16_t TCMap4::Lookup(uint16_t code) const {
  if (ordered_) {
    const auto found =
        std::lower_bound(segments_.begin(), segments_.end(), code,
                         [](const TCMap4Segment& s, uint16_t c) { return s.endCount < c; });
    if (found == segments_.end() || found->startCount > code) return 0;
    return SegmentGlyph(static_cast<size_t>(found - segments_.begin()), code);
  }
  for (size_t i = 0; i < segments_.size(); ++i) {
    if (segments_[i].startCount <= code && code <= segments_[i].endCount) {
      return SegmentGlyph(i, code);
    }
  }
  return 0;
}

std::vector<TCMap4::Mapping> TCMap4::Mappings() const {
  constexpr uint32_t kCodes = 0xFFFF;  // codes 0 to 0xFFFE
  const auto isCharacter = [](uint32_t code) { return code < 0xD800 || code > 0xDFFF; };
  std::vector<Mapping> mappings;

  // Each code belongs to one segment at most: the segments are read in turn.
  if (ordered_) {
    for (size_t i = 0; i < segments_.size(); ++i) {
      const uint32_t last = std::min<uint32_t>(segments_[i].endCount, kCodes - 1);
      for (uint32_t code = segments_[i].startCount; code <= last; ++code) {
        if (!isCharacter(code)) continue;
        const uint16_t glyph = SegmentGlyph(i, static_cast<uint16_t>(code));
        if (glyph != 0) mappings.push_back({static_cast<uint16_t>(code), glyph});
      }
    }
    return mappings;
  }

  // Otherwise find which segment serves each code: segments are taken in order and each claims
  // the codes of its range that no earlier one holds. `next` skips over claimed codes (a
  // union-find with path halving), so overlapping segments cost no more than the codes they
  // cover.
  std::vector<uint32_t> next(kCodes + 1);
  std::iota(next.begin(), next.end(), 0u);
  const auto find = [&next](uint32_t code) {
    while (next[code] != code) {
      next[code] = next[next[code]];
      code = next[code];
    }
    return code;
  };
  for (uint32_t code = 0xD800; !isCharacter(code); ++code) next[code] = code + 1;
  std::vector<int32_t> owner(kCodes, -1);
  for (size_t i = 0; i < segments_.size(); ++i) {
    const uint32_t last = std::min<uint32_t>(segments_[i].endCount, kCodes - 1);
    for (uint32_t code = find(segments_[i].startCount); code <= last; code = find(code)) {
      owner[code] = static_cast<int32_t>(i);
      next[code] = code + 1;
    }
  }
  for (uint32_t code = 0; code < kCodes; ++code) {
    if (owner[code] < 0) continue;
    const auto c = static_cast<uint16_t>(code);
    const uint16_t glyph = SegmentGlyph(static_cast<size_t>(owner[code]), c);
    if (glyph != 0) mappings.push_back({c, glyph});
  }
  return mappings;
}

// ---- TTTFData -------------------------------------------------------------------------------

TTTFData::TTTFData(TFontTableFetch fetch) : fetch_(std::move(fetch)) {
  cmapBytes_ = RequiredTable(fetch_, "cmap");
  hmtxBytes_ = RequiredTable(fetch_, "hmtx");
  maxpBytes_ = RequiredTable(fetch_, "maxp");
  headBytes_ = RequiredTable(fetch_, "head");
  hheaBytes_ = RequiredTable(fetch_, "hhea");

  numGlyphs_ = TSfntReader(maxpBytes_).U16(kMaxpNumGlyphs);
  if (numGlyphs_ == 0) ThrowDamagedFace();
  const TSfntReader head(headBytes_);
  unitsPerEm_ = ReadUnitsPerEm(head);
  indexToLocFormat_ = head.S16(kHeadIndexToLocFormat);
  if (indexToLocFormat_ != 0 && indexToLocFormat_ != 1) ThrowDamagedFace();
  const TSfntReader hhea(hheaBytes_);
  hhea.Require(0, kHheaSize);
  numberOfHMetrics_ = hhea.U16(kHheaNumberOfHMetrics);
  if (numberOfHMetrics_ == 0) ThrowDamagedFace();
  // Each horizontal metric is an advance width and a left side bearing, 16 bits each.
  TSfntReader(hmtxBytes_).Require(0, uint64_t{numberOfHMetrics_} * 4);
  if (const std::optional<std::string> postBytes = fetch_("post")) {
    const TSfntReader post(*postBytes);
    fixedPitch_ = post.Has(kPostIsFixedPitch, 4) && post.U32(kPostIsFixedPitch) != 0;
  }

  cmap_ = TCMap4(cmapBytes_);
  for (const TCMap4::Mapping& m : cmap_.Mappings()) {
    if (m.glyph < numGlyphs_) charTable_.push_back({m.code, m.glyph, GlyphWidth(m.glyph), false});
  }
  if (charTable_.empty()) ThrowDamagedFace();
}

uint32_t TTTFData::GlyphWidth(uint16_t glyph) const {
  const uint16_t metric = fixedPitch_ ? 0 : std::min<uint16_t>(glyph, numberOfHMetrics_ - 1);
  const uint32_t advance = TSfntReader(hmtxBytes_).U16(uint64_t{metric} * 4);
  return advance * 1000 / unitsPerEm_;
}

const TCharEntry* TTTFData::Find(uint16_t u) const {
  const auto found =
      std::lower_bound(charTable_.begin(), charTable_.end(), u,
                       [](const TCharEntry& entry, uint16_t code) { return entry.code < code; });
  return found != charTable_.end() && found->code == u ? &*found : nullptr;
}

uint16_t TTTFData::GlyphForChar(uint16_t u) {
  const TCharEntry* found = Find(u);
  TCharEntry& entry =
      found ? charTable_[static_cast<size_t>(found - charTable_.data())] : charTable_.front();
  entry.used = true;
  return entry.glyph;
}

uint32_t TTTFData::WidthForChar(uint16_t u) const {
  const TCharEntry* found = Find(u);
  return (found ? *found : charTable_.front()).width;
}

uint16_t TTTFData::GlyphOfCode(uint16_t code) const {
  const TCharEntry* found = Find(code);
  return found ? found->glyph : 0;
}

std::string TTTFData::WidthsArray() const {
  std::string text = "[";
  for (const TCharEntry& entry : charTable_) {
    if (!entry.used) continue;
    text += std::to_string(entry.glyph);
    text += '[';
    text += std::to_string(entry.width);
    text += ']';
  }
  text += ']';
  return text;
}

void TTTFData::UseAtLeastTwoEntries() {
  auto used = static_cast<size_t>(std::count_if(charTable_.begin(), charTable_.end(),
                                                [](const TCharEntry& e) { return e.used; }));
  if (used >= 2) return;
  const auto use = [&used](TCharEntry& entry) {
    if (!entry.used) {
      entry.used = true;
      ++used;
    }
  };
  if (const TCharEntry* quote = Find(0x22)) {
    use(charTable_[static_cast<size_t>(quote - charTable_.data())]);
  }
  for (TCharEntry& entry : charTable_) {
    if (used >= 2) break;
    use(entry);
  }
}

void TTTFData::WriteSubset(std::string& out) {
  using namespace sfntsubset;
  UseAtLeastTwoEntries();
  const std::optional<std::string> cvt = fetch_("cvt ");
  const std::optional<std::string> fpgm = fetch_("fpgm");
  const std::optional<std::string> prep = fetch_("prep");
  const std::string loca = RequiredTable(fetch_, "loca");
  TGlyphTable glyphs(RequiredTable(fetch_, "glyf"), loca, numGlyphs_, indexToLocFormat_);

  for (const TCharEntry& entry : charTable_) {
    if (entry.used) glyphs.Keep(cmap_.Lookup(entry.code));
  }
  glyphs.KeepComponents();
  glyphs.DropUnkept();

  // Glyph numbers stay: dropped glyphs remain as empty entries of "loca". Offsets of a short
  // "loca" are stored halved; the face's own short offsets are even, so its lengths are too.
  const bool longOffsets = indexToLocFormat_ == 1;
  std::string newLoca;
  std::string newGlyf;
  const auto appendOffset = [&] {
    if (longOffsets) {
      AppendU32(newLoca, static_cast<uint32_t>(newGlyf.size()));
    } else {
      AppendU16(newLoca, static_cast<uint16_t>(newGlyf.size() / 2));
    }
  };
  appendOffset();
  for (uint16_t g = 0; g < glyphs.Count(); ++g) {
    newGlyf += glyphs.Data(g);
    appendOffset();
  }

  std::vector<TSfntTable> tables;
  const auto add = [&tables](std::string_view tag, std::string data) {
    tables.push_back({SfntTag(tag), std::move(data)});
  };
  add("hhea", hheaBytes_);
  add("loca", std::move(newLoca));
  add("cmap", cmapBytes_);
  add("head", headBytes_);
  add("maxp", maxpBytes_);
  if (cvt) add("cvt ", *cvt);
  if (prep) add("prep", *prep);
  add("glyf", std::move(newGlyf));
  add("hmtx", hmtxBytes_);
  if (fpgm) add("fpgm", *fpgm);
  WriteSfnt(std::move(tables), out);
}

void TTTFData::WriteToUnicode(std::string_view resourceName, std::string& out) const {
  const bool plainName =
      !resourceName.empty() && std::all_of(resourceName.begin(), resourceName.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
      });
  if (!plainName) {
    throw std::invalid_argument("ToUnicode CMap name must be letters and digits: " +
                                std::string(resourceName));
  }
  const std::string name(resourceName);
  out += "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << \r";
  out += "/Registry (" + name + "+0) /Ordering (T42UV) /Supplement 0 >> def\r";
  out += "/CMapName /" + name + "+0 def\r";
  out += "/CMapType 2 def\r";
  out += "1 begincodespacerange <0000> <FFFF> endcodespacerange\r";

  // A CMap may hold at most 100 mappings between one beginbfchar and its endbfchar.
  constexpr size_t kBlock = 100;
  size_t left = static_cast<size_t>(std::count_if(charTable_.begin(), charTable_.end(),
                                                  [](const TCharEntry& e) { return e.used; }));
  size_t inBlock = 0;
  const auto open = [&] {
    inBlock = std::min(left, kBlock);
    out += std::to_string(inBlock) + " beginbfchar\r";
  };
  open();
  for (const TCharEntry& entry : charTable_) {
    if (!entry.used) continue;
    if (inBlock == 0) {
      out += "endbfchar\r";
      open();
    }
    out += "<" + WordToHex(entry.glyph) + "> <" + WordToHex(entry.code) + ">\r";
    --inBlock;
    --left;
  }
  out += "endbfchar\r";
  out += "endcmap CMapName currentdict /CMap defineresource pop end end";
}

std::string TTTFData::FetchTable(std::string_view tag) const {
  return RequiredTable(fetch_, tag);
}

// ---- face metrics ---------------------------------------------------------------------------

TTrueTypeMetrics ReadFaceMetrics(const TFontTableFetch& fetch) {
  TTrueTypeMetrics m;
  const std::string headBytes = RequiredTable(fetch, "head");
  const std::string hheaBytes = RequiredTable(fetch, "hhea");
  const TSfntReader head(headBytes);
  m.unitsPerEm = ReadUnitsPerEm(head);
  const auto scale = [&m](int32_t units) { return Thousandths(units, m.unitsPerEm); };
  m.xMin = scale(head.S16(kHeadXMin));
  m.yMin = scale(head.S16(kHeadXMin + 2));
  m.xMax = scale(head.S16(kHeadXMin + 4));
  m.yMax = scale(head.S16(kHeadXMin + 6));
  const TSfntReader hhea(hheaBytes);
  hhea.Require(0, kHheaSize);
  m.ascent = scale(hhea.S16(kHheaAscender));
  m.descent = scale(hhea.S16(kHheaAscender + 2));

  if (const std::optional<std::string> os2Bytes = fetch("OS/2")) {
    // Version 0 tables of older Apple faces end before the typographic metrics; fields are read
    // only where the table holds them.
    const TSfntReader os2(*os2Bytes);
    if (os2.Has(0, kOs2FsType + 2)) {
      m.weightClass = os2.U16(kOs2WeightClass);
      m.embeddingFlags = os2.U16(kOs2FsType);
    }
    if (os2.Has(kOs2TypoAscender, 4)) {
      m.ascent = scale(os2.S16(kOs2TypoAscender));
      m.descent = scale(os2.S16(kOs2TypoAscender + 2));
    }
    if (os2.Has(kOs2CapHeight, 2) && os2.U16(0) >= 2) m.capHeight = scale(os2.S16(kOs2CapHeight));
  }
  if (const std::optional<std::string> postBytes = fetch("post")) {
    const TSfntReader post(*postBytes);
    if (post.Has(kPostIsFixedPitch, 4)) {
      m.italicAngle = post.S32(kPostItalicAngle) / 65536.0;
      m.fixedPitch = post.U32(kPostIsFixedPitch) != 0;
    }
  }
  return m;
}

}  // namespace pdf
