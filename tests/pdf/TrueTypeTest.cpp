// The TrueType reader on faces made here table by table: the format-4 rules (delta, glyph index
// array, overlapping segments, codes left out), widths and their scaling, the character table's
// fallback and used marks, the /W and ToUnicode texts, and one table of damaged faces, each of
// which must end in the reader's message and nothing worse. The font file directory (SfntTables)
// is checked the same way.
#include "pdf/TrueType.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "pdf/Resources.h"
#include "pdf/Sfnt.h"
#include "tests/pdf/SfntFixtures.h"
#include "tests/support/TestSupport.h"

namespace {

using pdf::TTTFData;
using namespace sfnttest;
namespace res = pdf::pdfResources;

// Ten glyphs at 2048 units per em, eight horizontal metrics (glyphs 8 and 9 take the last one).
// Widths in thousandths: 488, 277, 556, 666, 1000, 244, 732, 146, 146, 146.
const std::vector<uint32_t> kAdvances = {1000, 569, 1139, 1366, 2048, 500, 1500, 300};

// Each code maps to code plus delta modulo 65536 unless its segment goes through the glyph index
// array, and segments are listed by end code as format 4 requires. Worked through: 0x20 - 0x1F
// gives glyph 1, 0xFFF0 + 24 = 0x10008 wraps to glyph 8, and the terminator's 0xFFFF + 1 wraps to
// glyph 0.
const std::vector<Seg> kSegments = {
    {0x20, 0x22, -0x1F},       // space to quotedbl: glyphs 1 to 3 by delta
    {0x41, 0x44, 1, 0},        // through the glyph index array, then delta 1
    {0x43, 0x46, -0x40},       // overlaps: 0x43 and 0x44 stay with the segment before
    {0x100, 0x101, -0xF7},     // 9, and 10, which the face does not have
    {0xD800, 0xD801, 0x2802},  // surrogate codes are not characters (delta wraps to 2)
    {0xFFF0, 0xFFF1, 24},      // the delta wraps around 65536
    {0xFFFF, 0xFFFF, 1},       // the terminator
};
// 0x41 → 3+1, 0x42 → missing glyph (0 stays 0 whatever the delta), 0x43 → 7, 0x44 → 9.
const std::vector<uint32_t> kGlyphIds = {3, 0, 6, 8};

// The tables of a face, fetched by tag; tests change them to make damaged faces.
struct Face {
  // Ten glyphs in maxp, eight metrics in hhea to match the eight advances, a post table that is
  // not fixed pitch, and no OS/2 table, so face metrics come from hhea.
  std::map<std::string, std::string> tables = {
      {"cmap", Cmap({{3, 1, Format4(kSegments, kGlyphIds)}})},
      {"hmtx", Hmtx(kAdvances)},
      {"maxp", Maxp(10)},
      {"head", Head(2048)},
      {"hhea", Hhea(8)},
      {"post", Post(false)},
  };
  // Each test builds its reader from this function, after changing the tables it wants damaged.
  pdf::TFontTableFetch Fetch() const {
    // The init-capture copies the map, so the function stays valid after a temporary Face is gone,
    // as in Face().Fetch() or WideFace(count).Fetch().
    return [tables = tables](std::string_view tag) -> std::optional<std::string> {
      // The map is keyed by std::string with the default comparator, so the string_view tag must
      // be converted before the lookup.
      const auto found = tables.find(std::string(tag));
      if (found == tables.end()) return std::nullopt;
      return found->second;
    };
  }
};

// One row of the expected character table: the code, its glyph, and that glyph's width in
// thousandths of an em.
struct Expected {
  uint16_t code;
  uint16_t glyph;
  uint32_t width;
};
// Rows run in code order. 0x42 is left out (glyph 0), 0x101 is left out (glyph 10 is past the ten
// glyphs 0 to 9), and the surrogates and the terminator are left out. Glyph 7 has its own advance
// of 300, so 300 * 1000 / 2048 = 146.48 becomes 146. Glyph 4's 2048 gives exactly 1000.
const std::vector<Expected> kCharTable = {
    {0x20, 1, 277},  {0x21, 2, 556},   {0x22, 3, 666},   {0x41, 4, 1000},
    {0x43, 7, 146},  {0x44, 9, 146},   {0x45, 5, 244},   {0x46, 6, 732},
    {0x100, 9, 146}, {0xFFF0, 8, 146}, {0xFFF1, 9, 146},
};

TEST(TrueTypeReader, CharacterTableFollowsTheFormat4Rules) {
  const TTTFData data(Face().Fetch());
  ASSERT_EQ(data.CharTable().size(), kCharTable.size());
  for (size_t n = 0; n < kCharTable.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(data.CharTable()[n].code, kCharTable[n].code);
    EXPECT_EQ(data.CharTable()[n].glyph, kCharTable[n].glyph);
    EXPECT_EQ(data.CharTable()[n].width, kCharTable[n].width);
    // No entry starts out marked. Only GlyphForChar marks one, as the tests below show.
    EXPECT_FALSE(data.CharTable()[n].used);
  }
  EXPECT_EQ(data.NumGlyphs(), 10);
  EXPECT_EQ(data.UnitsPerEm(), 2048);
  EXPECT_EQ(data.NumberOfHMetrics(), 8);
  EXPECT_FALSE(data.FixedPitch());
  // The map itself, as the subset reads it: the first segment holding a code wins; codes left out
  // of the table still have their raw lookups.
  EXPECT_EQ(data.CMap().Lookup(0x42), 0);
  EXPECT_EQ(data.CMap().Lookup(0x43), 7);
  // The raw lookup returns 10 even though the face has no glyph 10. GlyphOfCode below gives 0 for
  // the same code.
  EXPECT_EQ(data.CMap().Lookup(0x101), 10);
  // 0xD800 + 0x2802 = 0x10002, which wraps to glyph 2.
  EXPECT_EQ(data.CMap().Lookup(0xD800), 2);
  EXPECT_EQ(data.CMap().Lookup(0xFFFF), 0);
  // 0x30 lies in no segment, so the lookup gives the missing glyph.
  EXPECT_EQ(data.CMap().Lookup(0x30), 0);
  EXPECT_EQ(data.GlyphOfCode(0x101), 0);
  // 0x45 falls only in the third segment: 0x45 - 0x40 = 5.
  EXPECT_EQ(data.GlyphOfCode(0x45), 5);
}

TEST(TrueTypeReader, FixedPitchFaceGivesEveryCharacterTheWidthOfMetricZero) {
  Face face;
  // 488 is metric zero: 1000 * 1000 / 2048 = 488.28. Glyph 4 also gets 488, even though its own
  // advance of 2048 would give 1000.
  face.tables["post"] = Post(true);
  const TTTFData data(face.Fetch());
  EXPECT_TRUE(data.FixedPitch());
  for (const pdf::TCharEntry& entry : data.CharTable()) EXPECT_EQ(entry.width, 488u);
}

TEST(TrueTypeReader, WidthsAreScaledToThousandthsAndTruncated) {
  Face face;
  face.tables["head"] = Head(1000);
  // At 1000 units per em, scaling leaves the advances as they are: 0x20 reaches glyph 1 (278) and
  // 0x21 reaches glyph 2 (65535).
  face.tables["hmtx"] = Hmtx({0, 278, 65535});
  face.tables["hhea"] = Hhea(3);
  EXPECT_EQ(TTTFData(face.Fetch()).WidthForChar(0x20), 278u);
  EXPECT_EQ(TTTFData(face.Fetch()).WidthForChar(0x21), 65535u);
  face.tables["head"] = Head(16);  // the smallest units per em: no 16-bit wrap
  // 65535 * 1000 / 16 = 4095937.5, truncated. The result needs more than 16 bits.
  EXPECT_EQ(TTTFData(face.Fetch()).WidthForChar(0x21), 4095937u);
  face.tables["head"] = Head(3000);
  // 278 * 1000 / 3000 = 92.67, truncated to 92.
  EXPECT_EQ(TTTFData(face.Fetch()).WidthForChar(0x20), 92u);  // 92.67
}

TEST(TrueTypeReader, MissingCharacterTakesTheFirstEntryAndMarksIt) {
  TTTFData data(Face().Fetch());
  // 0x263A is not in the table, so it takes the width of entry 0 (code 0x20, glyph 1).
  EXPECT_EQ(data.WidthForChar(0x263A), 277u);
  EXPECT_EQ(data.WidthsArray(), "[]");  // measuring marks nothing
  // A code outside the table gets the glyph of entry 0, and that entry is marked used.
  EXPECT_EQ(data.GlyphForChar(0x263A), 1);
  EXPECT_EQ(data.GlyphForChar(0x42), 1);  // mapped to the missing glyph: not covered either
  EXPECT_EQ(data.GlyphForChar(0x46), 6);
  EXPECT_EQ(data.GlyphForChar(0x22), 3);
  // Asking for the same character a second time adds nothing new to the widths array.
  EXPECT_EQ(data.GlyphForChar(0x46), 6);
  EXPECT_TRUE(data.CharTable()[0].used);
  EXPECT_FALSE(data.CharTable()[1].used);
  // Only used entries are listed, as glyph[width] in glyph order. Glyph 1 stands for 0x20, 0x263A
  // and 0x42. Entry 1 (0x21, glyph 2) was never asked for and is absent.
  EXPECT_EQ(data.WidthsArray(), "[1[277]3[666]6[732]]");
}

TEST(TrueTypeReader, ToUnicodeMapsUsedGlyphsToTheirCharacters) {
  TTTFData data(Face().Fetch());
  // This marks 0x22 → 3, 0x41 → 4, 0x20 → 1 and 0xFFF1 → 9.
  for (char16_t c : std::u16string(u"\"A \xFFF1")) data.GlyphForChar(c);
  std::string cmap = "unchanged:";
  data.WriteToUnicode("TT1", cmap);
  // The text is appended to what the string already holds. The name appears with "+0" as both
  // Registry and CMapName. Lines end in \r. The bfchar pairs are four-digit hex glyph and
  // character in glyph order, not in the order of use.
  EXPECT_EQ(cmap,
            "unchanged:"
            "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << \r"
            "/Registry (TT1+0) /Ordering (T42UV) /Supplement 0 >> def\r"
            "/CMapName /TT1+0 def\r"
            "/CMapType 2 def\r"
            "1 begincodespacerange <0000> <FFFF> endcodespacerange\r"
            "4 beginbfchar\r"
            "<0001> <0020>\r"
            "<0003> <0022>\r"
            "<0004> <0041>\r"
            "<0009> <FFF1>\r"
            "endbfchar\r"
            "endcmap CMapName currentdict /CMap defineresource pop end end");
  // A reader with nothing marked still writes a complete CMap, with an empty "0 beginbfchar"
  // block.
  std::string nothingUsed;
  TTTFData(Face().Fetch()).WriteToUnicode("TT2", nothingUsed);
  EXPECT_NE(nothingUsed.find("<0000> <FFFF> endcodespacerange\r0 beginbfchar\rendbfchar\rendcmap"),
            std::string::npos);
  // Names that are empty, or contain a space, a slash or parentheses, are refused with
  // invalid_argument.
  for (const char* name : {"", "TT 1", "TT/1", "TT(1)"}) {
    EXPECT_THROW(data.WriteToUnicode(name, cmap), std::invalid_argument) << name;
  }
}

// A face that maps `count` characters, U+4E00 on, to glyphs 1 on.
Face WideFace(uint16_t count) {
  // The delta -0x4DFF takes 0x4E00 to glyph 1. maxp counts count + 1 glyphs, so glyph 0 is
  // included and every mapped glyph exists. For count 250, codes 0x4E00 to 0x4EF9 map to glyphs 1
  // to 250.
  Face face;
  face.tables["cmap"] = Cmap(
      {{3, 1,
        Format4({{0x4E00, static_cast<uint16_t>(0x4E00 + count - 1), -0x4DFF}, {0xFFFF, 0xFFFF, 1}},
                {})}});
  face.tables["maxp"] = Maxp(count + 1u);
  return face;
}

// Block sizes of the bfchar sections, in order.
std::vector<int> BfcharBlocks(const std::string& cmap) {
  // Each count is checked against the lines actually written, so a wrong header count fails here
  // as well as in the returned list.
  std::vector<int> blocks;
  for (size_t at = cmap.find(" beginbfchar"); at != std::string::npos;
       at = cmap.find(" beginbfchar", at + 1)) {
    // The block size is the text between the previous \r and " beginbfchar".
    const size_t start = cmap.rfind('\r', at) + 1;
    blocks.push_back(std::stoi(cmap.substr(start, at - start)));
    const size_t end = cmap.find("endbfchar\r", at);
    size_t lines = 0;
    // Starting after the header's \r, each \r-ended line before "endbfchar" is counted. An empty
    // block leaves p at end at once and counts 0.
    for (size_t p = cmap.find('\r', at) + 1; p < end; p = cmap.find('\r', p) + 1) ++lines;
    EXPECT_EQ(lines, static_cast<size_t>(blocks.back()));
  }
  return blocks;
}

TEST(TrueTypeReader, ToUnicodeSplitsIntoBlocksOfAHundred) {
  const std::vector<std::pair<uint16_t, std::vector<int>>> cases = {
      {1, {1}}, {100, {100}}, {101, {100, 1}}, {200, {100, 100}}, {250, {100, 100, 50}}};
  for (const auto& [count, blocks] : cases) {
    TTTFData data(WideFace(count).Fetch());
    // Every character is marked, so every glyph gets a line.
    for (uint16_t n = 0; n < count; ++n) data.GlyphForChar(static_cast<uint16_t>(0x4E00 + n));
    std::string cmap;
    data.WriteToUnicode("TT1", cmap);
    EXPECT_EQ(BfcharBlocks(cmap), blocks) << count;
  }
}

TEST(TrueTypeReader, SymbolAndUnicodePlatformSubtablesServeWithoutWindowsUnicode) {
  // In the symbol map, 0xF020 + 0x0FE1 = 0x10001, which wraps to glyph 1. In the Unicode map, 0x30
  // - 0x2E gives glyph 2.
  const std::string symbolMap = Format4({{0xF020, 0xF021, 0x0FE1}, {0xFFFF, 0xFFFF, 1}}, {});
  const std::string unicodeMap = Format4({{0x30, 0x30, -0x2E}, {0xFFFF, 0xFFFF, 1}}, {});
  const std::string otherMap = Format4({{0x31, 0x31, -0x2E}, {0xFFFF, 0xFFFF, 1}}, {});
  Face face;
  // The last Windows Symbol subtable is taken when there is no Windows Unicode one.
  face.tables["cmap"] = Cmap({{3, 0, otherMap}, {1, 0, std::string(6, '\0')}, {3, 0, symbolMap}});
  // The (1,0) record holding six zero bytes is ignored, and the earlier (3,0) subtable loses to
  // the later one.
  EXPECT_EQ(TTTFData(face.Fetch()).CharTable().front().code, 0xF020);
  // The first Windows Unicode one wins over all others, wherever it stands.
  face.tables["cmap"] =
      Cmap({{0, 3, otherMap}, {3, 0, symbolMap}, {3, 1, unicodeMap}, {3, 1, otherMap}});
  EXPECT_EQ(TTTFData(face.Fetch()).CharTable().front().code, 0x30);
  // Without either, a Unicode-platform subtable in format 4; a format 12 one there is passed by.
  std::string format12 = Words({12, 0, 0, 0, 0, 0, 0, 0});
  face.tables["cmap"] = Cmap({{0, 4, format12}, {0, 3, unicodeMap}});
  EXPECT_EQ(TTTFData(face.Fetch()).CharTable().front().code, 0x30);
}

TEST(TrueTypeReader, FaceMetricsComeFromHeadHheaOs2AndPost) {
  Face face;
  // With no OS/2 table, ascent and descent are hhea's values scaled by 1000 / 2048, with the
  // fraction dropped.
  pdf::TTrueTypeMetrics m = pdf::ReadFaceMetrics(face.Fetch());
  EXPECT_EQ(m.unitsPerEm, 2048);
  EXPECT_EQ(m.ascent, 905);    // hhea 1854: 905.27
  EXPECT_EQ(m.descent, -211);  // hhea -434: -211.9, truncated toward zero
  EXPECT_EQ(m.xMin, -48);
  EXPECT_EQ(m.yMin, -205);
  EXPECT_EQ(m.xMax, 976);
  EXPECT_EQ(m.yMax, 927);
  EXPECT_DOUBLE_EQ(m.italicAngle, -12.5);
  EXPECT_EQ(m.capHeight, 0);
  EXPECT_EQ(m.weightClass, 400);
  EXPECT_EQ(m.embeddingFlags, 0);

  // OS/2 version 2: typographic ascender and descender, cap height, weight, fsType.
  std::string os2(96, '\0');
  // Field offsets in the OS/2 table: 0 version, 4 weight class, 8 fsType, 68 and 70 typographic
  // ascender and descender, 88 cap height.
  Put16(os2, 0, 2);
  Put16(os2, 4, 700);
  Put16(os2, 8, 0x0008);
  Put16(os2, 68, 1491);
  // The negative descender is stored as its 16-bit two's complement.
  Put16(os2, 70, static_cast<uint16_t>(-431));
  Put16(os2, 88, 1409);
  face.tables["OS/2"] = os2;
  m = pdf::ReadFaceMetrics(face.Fetch());
  // 1491 * 1000 / 2048 = 728.03 and -431 gives -210.45, both truncated toward zero.
  EXPECT_EQ(m.ascent, 728);
  EXPECT_EQ(m.descent, -210);
  // 1409 * 1000 / 2048 = 687.99, truncated to 687.
  EXPECT_EQ(m.capHeight, 687);
  EXPECT_EQ(m.weightClass, 700);
  EXPECT_EQ(m.embeddingFlags, 0x0008);
  // A short version 0 table (as older Apple faces have) gives what it holds and no more.
  face.tables["OS/2"] = os2.substr(0, 68);
  Put16(face.tables["OS/2"], 0, 0);
  m = pdf::ReadFaceMetrics(face.Fetch());
  // The 68-byte table ends before the typographic ascender, so ascent falls back to hhea. The
  // weight at offset 4 is still read.
  EXPECT_EQ(m.ascent, 905);
  EXPECT_EQ(m.weightClass, 700);
  face.tables["OS/2"] = "";
  // With an empty OS/2 table and a post table cut to 12 bytes, the weight falls back to 400, fixed
  // pitch is false and the italic angle is 0.
  face.tables["post"] = Post(true).substr(0, 12);
  m = pdf::ReadFaceMetrics(face.Fetch());
  EXPECT_EQ(m.weightClass, 400);
  EXPECT_FALSE(m.fixedPitch);
  EXPECT_EQ(m.italicAngle, 0);
}

// ---- damaged faces ------------------------------------------------------------------------

struct DamagedCase {
  // The name doubles as the gtest parameter name, so it holds only letters and digits.
  const char* name;
  std::function<void(Face&)> damage;
  const char* message;
};

// operator[] creates a missing tag as an empty table instead of failing.
std::string& Table(Face& face, const char* tag) {
  return face.tables[tag];
}
void Truncate(Face& face, const char* tag, size_t size) {
  Table(face, tag).resize(size);
}
// Replaces the character map with a single Windows Unicode (3,1) subtable in format 4.
void SetCmap4(Face& face, const std::vector<Seg>& segs, const std::vector<uint32_t>& ids) {
  face.tables["cmap"] = Cmap({{3, 1, Format4(segs, ids)}});
}
// Offset of the format-4 subtable of a one-subtable cmap.
constexpr size_t kSub = 12;

// A required table that is absent ends in kCannotReceiveFontData. A table that is present but
// malformed ends in kUnknownFontFormat.
const DamagedCase kDamaged[] = {
    {"NoCmap", [](Face& f) { f.tables.erase("cmap"); }, res::kCannotReceiveFontData},
    {"NoHmtx", [](Face& f) { f.tables.erase("hmtx"); }, res::kCannotReceiveFontData},
    {"NoMaxp", [](Face& f) { f.tables.erase("maxp"); }, res::kCannotReceiveFontData},
    {"NoHead", [](Face& f) { f.tables.erase("head"); }, res::kCannotReceiveFontData},
    {"NoHhea", [](Face& f) { f.tables.erase("hhea"); }, res::kCannotReceiveFontData},
    // cmap header and encoding records
    {"CmapEmpty", [](Face& f) { Truncate(f, "cmap", 0); }, res::kUnknownFontFormat},
    {"CmapRecordsPastTheEnd", [](Face& f) { Put16(Table(f, "cmap"), 2, 40); },
     res::kUnknownFontFormat},
    {"NoUnicodeSubtable",
     [](Face& f) {
       // The only subtable is a platform 1 one, so there is no Windows Unicode, Windows Symbol or
       // Unicode-platform subtable to choose.
       f.tables["cmap"] = Cmap({{1, 0, Words({6, 10, 0, 0, 0})}});
     },
     res::kUnknownFontFormat},
    {"ChosenSubtableFormat12",
     [](Face& f) {
       // Unlike the Unicode-platform format 12 subtable that is passed by above, a (3,1) subtable
       // in format 12 is chosen and then cannot be read.
       f.tables["cmap"] = Cmap({{3, 1, Words({12, 0, 0, 16, 0, 0, 0, 0})}});
     },
     res::kUnknownFontFormat},
    {"ChosenSubtableFormat6",
     [](Face& f) {
       f.tables["cmap"] = Cmap({{3, 1, Words({6, 12, 0, 0x20, 1, 1})}});
     },
     res::kUnknownFontFormat},
    {"SubtableOffsetPastTheEnd", [](Face& f) { Put32(Table(f, "cmap"), 8, 0x7FFFFFF0); },
     res::kUnknownFontFormat},
    {"SubtableOffsetAtTheLastByte",
     [](Face& f) {
       // An offset pointing at the last byte leaves no room for the subtable's header.
       Put32(Table(f, "cmap"), 8, static_cast<uint32_t>(Table(f, "cmap").size() - 1));
     },
     res::kUnknownFontFormat},
    // the format-4 subtable
    {"LengthPastTheTable", [](Face& f) { Truncate(f, "cmap", Table(f, "cmap").size() - 2); },
     res::kUnknownFontFormat},
    {"LengthShorterThanItsArrays", [](Face& f) { Put16(Table(f, "cmap"), kSub + 2, 40); },
     res::kUnknownFontFormat},
    {"SegCountX2Odd", [](Face& f) { Put16(Table(f, "cmap"), kSub + 6, 13); },
     res::kUnknownFontFormat},
    {"SegCountX2Zero", [](Face& f) { Put16(Table(f, "cmap"), kSub + 6, 0); },
     res::kUnknownFontFormat},
    {"SegCountPastTheEnd", [](Face& f) { Put16(Table(f, "cmap"), kSub + 6, 0xFFFE); },
     res::kUnknownFontFormat},
    {"SegmentStartAfterEnd",
     [](Face& f) {
       // The segment starts at 0x30, after its end of 0x20.
       SetCmap4(f, {{0x30, 0x20, 0}, {0xFFFF, 0xFFFF, 1}}, {});
     },
     res::kUnknownFontFormat},
    {"IdRangeOffsetPastTheArray",
     [](Face& f) {
       SetCmap4(f, {{0x41, 0x44, 0, 1}, {0xFFFF, 0xFFFF, 1}}, {1, 2, 3, 4});
     },
     res::kUnknownFontFormat},
    {"IdRangeOffsetFarPastTheTable",
     [](Face& f) {
       SetCmap4(f, {{0x41, 0x41, 0, -1, 0xFFFE}, {0xFFFF, 0xFFFF, 1}}, {1});
     },
     res::kUnknownFontFormat},
    {"IdRangeOffsetBeforeTheArray",
     [](Face& f) {
       SetCmap4(f, {{0x41, 0x42, 0, -1, 2}, {0xFFFF, 0xFFFF, 1}}, {1, 2});
     },
     res::kUnknownFontFormat},
    {"IdRangeOffsetOdd",
     [](Face& f) {
       // An odd byte offset cannot address the array's 16-bit entries.
       SetCmap4(f, {{0x41, 0x41, 0, -1, 5}, {0xFFFF, 0xFFFF, 1}}, {1, 2});
     },
     res::kUnknownFontFormat},
    {"NoCharacterMapped",
     [](Face& f) {
       // Only the terminator is left, so no character is mapped and the table would be empty.
       SetCmap4(f, {{0xFFFF, 0xFFFF, 1}}, {});
     },
     res::kUnknownFontFormat},
    {"OnlyGlyphsTheFaceLacks",
     [](Face& f) {
       // 0x41 + 0x100 = 0x141, past the ten glyphs, so every code is left out.
       SetCmap4(f, {{0x41, 0x42, 0x100}, {0xFFFF, 0xFFFF, 1}}, {});
     },
     res::kUnknownFontFormat},
    // the other tables
    {"HeadTruncated", [](Face& f) { Truncate(f, "head", 53); }, res::kUnknownFontFormat},
    {"UnitsPerEmZero", [](Face& f) { Put16(Table(f, "head"), 18, 0); }, res::kUnknownFontFormat},
    {"UnitsPerEmTooLarge", [](Face& f) { Put16(Table(f, "head"), 18, 16385); },
     res::kUnknownFontFormat},
    {"IndexToLocFormatTwo", [](Face& f) { Put16(Table(f, "head"), 50, 2); },
     res::kUnknownFontFormat},
    {"HheaTruncated", [](Face& f) { Truncate(f, "hhea", 35); }, res::kUnknownFontFormat},
    {"NoHorizontalMetrics", [](Face& f) { Put16(Table(f, "hhea"), 34, 0); },
     res::kUnknownFontFormat},
    {"HmtxShorterThanItsMetrics", [](Face& f) { Truncate(f, "hmtx", 8 * 4 - 1); },
     res::kUnknownFontFormat},
    {"MetricsCountPastHmtx", [](Face& f) { Put16(Table(f, "hhea"), 34, 0xFFFF); },
     res::kUnknownFontFormat},
    {"MaxpTruncated", [](Face& f) { Truncate(f, "maxp", 5); }, res::kUnknownFontFormat},
    {"NoGlyphs", [](Face& f) { Put16(Table(f, "maxp"), 4, 0); }, res::kUnknownFontFormat},
};

class DamagedFace : public ::testing::TestWithParam<DamagedCase> {};

// Only runtime_error is caught. Any other exception escapes and fails the test.
TEST_P(DamagedFace, EndsInTheReadersMessage) {
  Face face;
  // The damage must happen before Fetch, which copies the tables.
  GetParam().damage(face);
  try {
    TTTFData data(face.Fetch());
    ADD_FAILURE() << "the damaged face was read";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), GetParam().message);
  }
}

// Each row's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(TrueTypeReader, DamagedFace, ::testing::ValuesIn(kDamaged),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(TrueTypeReader, ShortOptionalTablesAreReadAsFarAsTheyGo) {
  Face face;
  // A post table cut to 15 bytes yields no fixed pitch. A face without post is read too, as not
  // fixed pitch.
  face.tables["post"] = Post(true).substr(0, 15);
  EXPECT_FALSE(TTTFData(face.Fetch()).FixedPitch());
  face.tables.erase("post");
  EXPECT_FALSE(TTTFData(face.Fetch()).FixedPitch());
  // More metrics than glyphs, and a terminator segment pointing anywhere, do no harm.
  face.tables["hhea"] = Hhea(8);
  // Eight metrics for four glyphs is accepted.
  face.tables["maxp"] = Maxp(4);
  // 0x41 - 0x40 gives glyph 1. The terminator carries a far idRangeOffset yet still looks up as
  // glyph 0.
  SetCmap4(face, {{0x41, 0x41, -0x40}, {0xFFFF, 0xFFFF, 0, -1, 0x7FF0}}, {});
  const TTTFData data(face.Fetch());
  EXPECT_EQ(data.CharTable().size(), 1u);
  EXPECT_EQ(data.CMap().Lookup(0xFFFF), 0);
}

// ---- the font file directory --------------------------------------------------------------

// An sfnt file holding `tables` in tag order, each padded to four bytes.
std::string SfntFile(const std::map<std::string, std::string>& tables, uint32_t version = 0x10000) {
  // A 12-byte header, then one 16-byte record per table.
  std::string file(12 + 16 * tables.size(), '\0');
  Put32(file, 0, version);
  // The number of tables goes in the 16-bit field at offset 4.
  Put16(file, 4, static_cast<uint32_t>(tables.size()));
  size_t record = 12;
  for (const auto& [tag, data] : tables) {
    // The tag overwrites the record's first four bytes. The checksum at +4 is left zero.
    file.replace(record, 4, tag);
    // The offset is the current end of the file, where the data is appended next.
    Put32(file, record + 8, static_cast<uint32_t>(file.size()));
    Put32(file, record + 12, static_cast<uint32_t>(data.size()));
    file += data;
    // Padding keeps the next offset a multiple of four: a 54-byte table ends at (54 + 3) / 4 * 4 =
    // 56.
    file.resize((file.size() + 3) / 4 * 4, '\0');
    record += 16;
  }
  return file;
}

TEST(SfntTables, TablesOfAFontFileAreFetchedByTag) {
  const Face face;
  const std::string file = SfntFile(face.tables);
  const pdf::TFontTableFetch fetch = pdf::SfntTables(file);
  for (const auto& [tag, data] : face.tables) EXPECT_EQ(fetch(tag), data) << tag;
  EXPECT_EQ(fetch("glyf"), std::nullopt);
  // A three-letter tag matches no table.
  EXPECT_EQ(fetch("cma"), std::nullopt);
  EXPECT_EQ(pdf::SfntFaceCount(file), 1u);
  EXPECT_EQ(TTTFData(fetch).CharTable().size(), kCharTable.size());
  // A file with this other version value reads all the same.
  EXPECT_EQ(TTTFData(pdf::SfntTables(SfntFile(face.tables, 0x74727565))).NumGlyphs(), 10);
}

TEST(SfntTables, CollectionFacesAreFoundByIndex) {
  Face second;
  // Twelve glyphs tell the second face apart from the first.
  second.tables["maxp"] = Maxp(12);
  const std::string one = SfntFile(Face().tables);
  const std::string two = SfntFile(second.tables);
  // Header: "ttcf", version 1.0, two faces; the faces follow, each with offsets counted from the
  // start of the collection.
  std::string ttc = "ttcf" + Words({1, 0, 0, 2, 0, 0, 0, 0});
  const auto relocate = [](std::string face, size_t by) {
    // Only the low byte of the table count (offset 5) is read, which is enough for six tables. The
    // size check keeps a short string from being indexed.
    for (size_t r = 0; r < (face.size() > 4 ? static_cast<uint8_t>(face[5]) : 0u); ++r) {
      const size_t at = 12 + 16 * r + 8;
      uint32_t offset = 0;
      // Reads the 32-bit offset big-endian, byte by byte.
      for (size_t n = 0; n < 4; ++n) offset = offset << 8 | static_cast<uint8_t>(face[at + n]);
      Put32(face, at, static_cast<uint32_t>(offset + by));
    }
    return face;
  };
  // ttc.size() is 20 at this point, so the first face starts at 20 and the second at 20 +
  // one.size().
  Put32(ttc, 12, static_cast<uint32_t>(ttc.size()));
  Put32(ttc, 16, static_cast<uint32_t>(ttc.size() + one.size()));
  // by is the collection's size before appending, which is exactly where this face begins.
  ttc += relocate(one, ttc.size());
  ttc += relocate(two, ttc.size());
  EXPECT_EQ(pdf::SfntFaceCount(ttc), 2u);
  EXPECT_EQ(TTTFData(pdf::SfntTables(ttc, 0)).NumGlyphs(), 10);
  EXPECT_EQ(TTTFData(pdf::SfntTables(ttc, 1)).NumGlyphs(), 12);
  try {
    // Asking for face 2 of two faces gives the same message as a missing table.
    pdf::SfntTables(ttc, 2);
    ADD_FAILURE() << "face 2 of 2";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), res::kCannotReceiveFontData);
  }
}

TEST(SfntTables, DamagedFilesEndInTheReadersMessage) {
  const std::string good = SfntFile(Face().tables);
  std::string recordPastTheEnd = good;
  // std::map orders the tags, so the first record is cmap. Its data would now start two bytes
  // before the end.
  Put32(recordPastTheEnd, 12 + 8, static_cast<uint32_t>(good.size() - 2));  // "cmap" offset
  std::string lengthPastTheEnd = good;
  Put32(lengthPastTheEnd, 12 + 12, 0xFFFFFFFF);
  // The collection claims five faces but holds only one 32-bit offset, so index 3 has none.
  std::string shortCollection = "ttcf" + Words({1, 0, 0, 5, 0, 0});
  // One face, whose offset 0x7FFF0000 lies far past the end of the file.
  std::string collectionOffsetPastTheEnd = "ttcf" + Words({1, 0, 0, 1, 0x7FFF, 0});
  struct Case {
    const char* name;
    std::string file;
    uint32_t index;
    const char* message;
  };
  // An index past the faces of a single font gives kCannotReceiveFontData. Every file that cannot
  // be parsed gives kUnknownFontFormat.
  const Case cases[] = {
      {"Empty", "", 0, res::kUnknownFontFormat},
      {"ThreeBytes", std::string("\0\1\0", 3), 0, res::kUnknownFontFormat},
      {"NotAFont", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n", 0, res::kUnknownFontFormat},
      {"DirectoryPastTheEnd", good.substr(0, 12 + 16 * 3), 0, res::kUnknownFontFormat},
      {"TableOffsetPastTheEnd", recordPastTheEnd, 0, res::kUnknownFontFormat},
      {"TableLengthPastTheEnd", lengthPastTheEnd, 0, res::kUnknownFontFormat},
      {"SecondFaceOfASingleFont", good, 1, res::kCannotReceiveFontData},
      {"CollectionShorterThanItsOffsets", shortCollection, 3, res::kUnknownFontFormat},
      {"CollectionOffsetPastTheEnd", collectionOffsetPastTheEnd, 0, res::kUnknownFontFormat},
  };
  for (const Case& c : cases) {
    try {
      // The failure may come from SfntTables or from the reader itself; the test takes either.
      TTTFData data(pdf::SfntTables(c.file, c.index));
      ADD_FAILURE() << c.name << ": read";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.name;
    }
  }
}

// The fuzz target's seed corpus doubles as a set of real, cut-down faces: the sound ones read, each
// damaged copy ends in the reader's message.
TEST(TrueTypeReader, FuzzCorpusFacesReadOrEndInTheMessage) {
  // Names must match the files exactly. The count checked at the end catches a listed file that is
  // missing.
  const std::set<std::string> sound = {
      "liberation-sans-cut.ttf", "liberation-mono-bold-fixed-pitch.ttf", "dejavu-sans-greek.ttf",
      "wqy-microhei-two-faces.ttc", "windows-symbol-map-only.ttf"};
  size_t soundSeen = 0;
  size_t damagedSeen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(
           std::filesystem::path(PHOTOLEAF_SOURCE_DIR) / "fuzz/corpus/fuzz_ttf_tables")) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    const std::string file = testsupport::ReadFile(entry.path());
    std::string failure;
    try {
      // The face count is taken again on each pass. The first throw skips the file's remaining
      // faces.
      for (uint32_t face = 0; face < pdf::SfntFaceCount(file); ++face) {
        const TTTFData data(pdf::SfntTables(file, face));
        EXPECT_FALSE(data.CharTable().empty());
        // Fixed pitch is expected exactly when the file name contains "fixed-pitch".
        EXPECT_EQ(data.FixedPitch(), name.find("fixed-pitch") != std::string::npos);
      }
    } catch (const std::runtime_error& e) {
      failure = e.what();
    }
    if (sound.count(name)) {
      ++soundSeen;
      EXPECT_EQ(failure, "");
    } else {
      ++damagedSeen;
      // A damaged copy must end in kUnknownFontFormat. No other message is accepted,
      // kCannotReceiveFontData included.
      EXPECT_EQ(failure, res::kUnknownFontFormat);
    }
  }
  EXPECT_EQ(soundSeen, sound.size());
  // At least ten damaged files must be present, so the check does not pass on an almost empty
  // corpus.
  EXPECT_GE(damagedSeen, 10u);
}

}  // namespace
