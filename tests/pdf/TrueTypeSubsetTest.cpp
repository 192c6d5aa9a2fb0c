// The two embedded-font builders on a face made here glyph by glyph: the composite font's subset
// (TTTFData::WriteSubset: the face's tables, unused outlines emptied, glyph numbers kept) and the
// single-byte font's compact subset (TAnsiFontSubset: kept glyphs renumbered from 3, new maps).
// Their byte layout is read back field by field; damaged faces must end in the readers' messages.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "pdf/AnsiFontSubset.h"
#include "pdf/Resources.h"
#include "pdf/Sfnt.h"
#include "pdf/SfntSubset.h"
#include "pdf/TrueType.h"
#include "tests/pdf/SfntFixtures.h"

namespace {

using namespace sfnttest;
namespace res = pdf::pdfResources;

// Outline data of a simple glyph: one contour, the rest of its bytes the glyph's number, so that
// copies can be recognised.
std::string Simple(uint8_t glyph, size_t length) {
  std::string data(length, static_cast<char>(glyph));
  Put16(data, 0, 1);
  return data;
}

// A composite glyph of the given components: flags, index and two word arguments each.
std::string Composite(const std::vector<uint16_t>& components) {
  std::string data(10, '\0');
  Put16(data, 0, 0xFFFF);
  for (size_t n = 0; n < components.size(); ++n) {
    const uint32_t flags = 0x0001 | 0x0002 | (n + 1 < components.size() ? 0x0020 : 0);
    data += Words({flags, components[n], 0, 0});
  }
  return data;
}

// Ten glyphs: 0 .notdef, 1 empty, 2 space (empty), 3 quotedbl, 4 A, 5 B, 6 x, 7 Aacute (A and
// acute), 8 acute, 9 no-break space (empty). Eight long metrics; glyphs 8 and 9 take the left
// side bearings 18 and 19.
struct GlyphFace {
  std::vector<std::string> glyphs = {Simple(0, 12),
                                     "",
                                     "",
                                     Simple(3, 14),
                                     Simple(4, 16),
                                     Simple(5, 12),
                                     Simple(6, 12),
                                     Composite({4, 8}),
                                     Simple(8, 12),
                                     ""};
  int locaFormat = 0;
  std::vector<std::string> removed;  // tables the face lacks
  std::map<std::string, std::string> tables = {
      {"cmap", Cmap({{3, 1,
                      Format4({{0x20, 0x20, 2 - 0x20},
                               {0x22, 0x22, 3 - 0x22},
                               {0x41, 0x42, 4 - 0x41},
                               {0x78, 0x78, 6 - 0x78},
                               {0xA0, 0xA0, 9 - 0xA0},
                               {0xB4, 0xB4, 8 - 0xB4},
                               {0xC1, 0xC1, 7 - 0xC1},
                               {0xFFFF, 0xFFFF, 1}},
                              {})}})},
      {"hhea", Hhea(8)},
      {"name", "any name"},
      {"post", Post(false)},
      {"cvt ", "CVT1"},
      {"fpgm", "FPG"},  // odd lengths are padded in the composite subset
      {"prep", "PR"},
  };

  GlyphFace() {
    std::vector<uint32_t> metrics;
    for (uint32_t g = 0; g < 8; ++g) metrics.insert(metrics.end(), {100 * (g + 1), g + 10});
    metrics.insert(metrics.end(), {18, 19});
    tables["hmtx"] = Words(metrics);
    std::string maxp(32, '\0');
    Put32(maxp, 0, 0x00010000);
    Put16(maxp, 4, 10);
    Put16(maxp, 6, 0x1234);  // maxPoints, kept as it is
    tables["maxp"] = maxp;
  }

  // The tables with "head", "loca" and "glyf" made from the glyphs; changes to `tables` win.
  std::map<std::string, std::string> All() const {
    std::map<std::string, std::string> all = {{"head", Head(1000, locaFormat)}};
    std::string glyf;
    std::string loca;
    const auto offset = [&] {
      if (locaFormat == 0) {
        loca += Words({static_cast<uint32_t>(glyf.size() / 2)});
      } else {
        const auto size = static_cast<uint32_t>(glyf.size());
        loca += Words({size >> 16, size & 0xFFFF});
      }
    };
    offset();
    for (const std::string& g : glyphs) {
      glyf += g;
      offset();
    }
    all["glyf"] = glyf;
    all["loca"] = loca;
    for (const auto& [tag, data] : tables) all[tag] = data;
    for (const std::string& tag : removed) all.erase(tag);
    return all;
  }
  pdf::TFontTableFetch Fetch() const {
    return [all = All()](std::string_view tag) -> std::optional<std::string> {
      const auto found = all.find(std::string(tag));
      if (found == all.end()) return std::nullopt;
      return found->second;
    };
  }
};

// An sfnt file read back: the offset table, the directory and each table's bytes.
struct Sfnt {
  struct Entry {
    std::string tag;
    uint32_t checksum = 0;
    uint32_t offset = 0;
    uint32_t length = 0;
  };
  std::string file;
  uint16_t numTables = 0;
  uint16_t searchRange = 0;
  uint16_t entrySelector = 0;
  uint16_t rangeShift = 0;
  std::vector<Entry> entries;

  explicit Sfnt(std::string bytes) : file(std::move(bytes)) {
    const pdf::TSfntReader r(file);
    EXPECT_EQ(r.U32(0), 0x00010000u);
    numTables = r.U16(4);
    searchRange = r.U16(6);
    entrySelector = r.U16(8);
    rangeShift = r.U16(10);
    for (uint16_t n = 0; n < numTables; ++n) {
      const size_t at = 12 + 16u * n;
      entries.push_back({file.substr(at, 4), r.U32(at + 4), r.U32(at + 8), r.U32(at + 12)});
    }
  }
  std::vector<std::string> Tags() const {
    std::vector<std::string> tags;
    for (const Entry& e : entries) tags.push_back(e.tag);
    return tags;
  }
  const Entry& At(const std::string& tag) const {
    for (const Entry& e : entries) {
      if (e.tag == tag) return e;
    }
    throw std::out_of_range("no table " + tag);
  }
  std::string Table(const std::string& tag) const {
    return file.substr(At(tag).offset, At(tag).length);
  }
  std::vector<uint32_t> Words16(const std::string& tag, size_t from = 0) const {
    const std::string t = Table(tag);
    const pdf::TSfntReader r(t);
    std::vector<uint32_t> words;
    for (size_t at = from; at + 1 < t.size(); at += 2) words.push_back(r.U16(at));
    return words;
  }
};

// Every table's checksum as OpenType defines it (head's with checkSumAdjustment zeroed), and the
// whole file summing to 0xB1B0AFBA.
void ExpectChecksums(const Sfnt& font) {
  for (const Sfnt::Entry& e : font.entries) {
    std::string data = font.Table(e.tag);
    if (e.tag == "head") Put32(data, 8, 0);
    EXPECT_EQ(e.checksum, pdf::sfntsubset::TableChecksum(data)) << e.tag;
  }
  EXPECT_EQ(pdf::sfntsubset::TableChecksum(font.file), 0xB1B0AFBAu);
}

// The offset table's binary-search fields for the number of tables.
void ExpectSearchFields(const Sfnt& font, uint16_t searchRange, uint16_t entrySelector) {
  EXPECT_EQ(font.searchRange, searchRange);
  EXPECT_EQ(font.entrySelector, entrySelector);
  EXPECT_EQ(font.rangeShift, font.numTables * 16 - searchRange);
}

std::string AnsiSubset(const GlyphFace& face, const std::u16string& codes,
                       const std::string& name = "Test Face") {
  const pdf::TAnsiFontSubset subset(name, face.Fetch(), [] { return std::string("WHOLE FILE"); });
  std::string out;
  subset.BuildSubset(codes, out);
  return out;
}

// ---- the single-byte font's compact subset ---------------------------------------------------

struct AnsiCase {
  const char* name;
  std::u16string codes;
  std::vector<uint32_t> byCode;   // code, glyph pairs of the format-0 subtable that are not 0
  std::vector<uint32_t> format4;  // endCount, startCount, idDelta of each segment
  std::vector<std::string> glyf;  // outline data of glyphs 3, 4, …
};

const AnsiCase kAnsiCases[] = {
    {"TwoLettersBecomeGlyphsThreeAndFour",
     u"AB",
     {0x20, 2, 0x41, 3, 0x42, 4},
     {0x20, 0x20, 0xFFE2, 0x42, 0x41, 0xFFC2, 0xFFFF, 0xFFFF, 1},
     {Simple(4, 16), Simple(5, 12)}},
    {"OneLetterAlsoKeepsTheQuotationMark",
     u"A",
     {0x20, 2, 0x22, 3, 0x41, 4},
     {0x20, 0x20, 0xFFE2, 0x22, 0x22, 0xFFE1, 0x41, 0x41, 0xFFC3, 0xFFFF, 0xFFFF, 1},
     {Simple(3, 14), Simple(4, 16)}},
    {"NoBreakSpaceStaysEmptyBesideTheQuotationMark",
     u"x\u00A0",
     {0x20, 2, 0x22, 3, 0x78, 4},
     {0x20, 0x20, 0xFFE2, 0x22, 0x22, 0xFFE1, 0x78, 0x78, 0xFF8C, 0xFFFF, 0xFFFF, 1},
     {Simple(3, 14), Simple(6, 12)}},
    {"CompositeKeepsItsComponentsRenumbered",
     u"\u00C1",
     {0x20, 2, 0x22, 3, 0x41, 4, 0xB4, 6, 0xC1, 5},
     {0x20, 0x20, 0xFFE2, 0x22, 0x22, 0xFFE1, 0x41, 0x41, 0xFFC3, 0xB4, 0xB4, 0xFF52, 0xC1, 0xC1,
      0xFF44, 0xFFFF, 0xFFFF, 1},
     {Simple(3, 14), Simple(4, 16), Composite({4, 6}), Simple(8, 12)}},
};

void PrintTo(const AnsiCase& c, std::ostream* os) {
  *os << c.name;
}

class AnsiSubsetLayout : public ::testing::TestWithParam<AnsiCase> {};

TEST_P(AnsiSubsetLayout, TablesAsLaidOut) {
  const AnsiCase& c = GetParam();
  const GlyphFace face;
  const Sfnt font(AnsiSubset(face, c.codes));
  const std::vector<std::string> tags = {"cmap", "cvt ", "fpgm", "glyf", "head", "hhea",
                                         "hmtx", "loca", "maxp", "name", "post", "prep"};
  ASSERT_EQ(font.Tags(), tags);
  ExpectSearchFields(font, 128, 3);
  // From the end of the directory, each table on a multiple of four bytes.
  uint32_t offset = 12 + 16 * 12;
  for (const Sfnt::Entry& e : font.entries) {
    EXPECT_EQ(e.offset, offset) << e.tag;
    offset += (e.length + 3) / 4 * 4;
  }
  EXPECT_EQ(font.file.size(), offset);
  ExpectChecksums(font);

  // cmap: the two encoding records, format 0 by WinAnsi code, format 4 by Unicode value.
  const std::vector<uint32_t> cmap = font.Words16("cmap");
  EXPECT_EQ(std::vector<uint32_t>(cmap.begin(), cmap.begin() + 13),
            (std::vector<uint32_t>{0, 2, 1, 0, 0, 20, 3, 1, 0, 282, 0, 262, 0}));
  const std::string byCode = font.Table("cmap").substr(26, 256);
  std::vector<uint32_t> mapped;
  for (uint32_t code = 0; code < 256; ++code) {
    if (byCode[code] != 0) mapped.insert(mapped.end(), {code, static_cast<uint8_t>(byCode[code])});
  }
  EXPECT_EQ(mapped, c.byCode);
  const std::vector<uint32_t> format4 = font.Words16("cmap", 282);
  const auto segCount = static_cast<uint32_t>(c.format4.size() / 3);
  ASSERT_EQ(format4.size(), 8 + 4 * segCount);
  uint32_t power = 1;
  while (power * 2 <= segCount) power *= 2;
  EXPECT_EQ(format4[0], 4u);
  EXPECT_EQ(format4[1], 16 + 8 * segCount);
  EXPECT_EQ(format4[3], 2 * segCount);
  EXPECT_EQ(format4[4], 2 * power);
  EXPECT_EQ(format4[6], 2 * segCount - 2 * power);
  EXPECT_EQ(format4[7 + segCount], 0u);  // reservedPad
  for (uint32_t i = 0; i < segCount; ++i) {
    EXPECT_EQ(format4[7 + i], c.format4[3 * i]) << "end of segment " << i;
    EXPECT_EQ(format4[8 + segCount + i], c.format4[3 * i + 1]) << "start of segment " << i;
    EXPECT_EQ(format4[8 + 2 * segCount + i], c.format4[3 * i + 2]) << "delta of segment " << i;
    EXPECT_EQ(format4[8 + 3 * segCount + i], 0u) << "range offset of segment " << i;
  }

  // Outlines back to back in a short loca; three empty glyphs first.
  std::string glyf;
  std::vector<uint32_t> loca = {0, 0, 0, 0};
  for (const std::string& g : c.glyf) {
    glyf += g;
    loca.push_back(static_cast<uint32_t>(glyf.size() / 2));
  }
  EXPECT_EQ(font.Table("glyf"), glyf);
  EXPECT_EQ(font.Words16("loca"), loca);
  const auto glyphCount = static_cast<uint32_t>(c.glyf.size() + 3);
  const std::string headTable = font.Table("head");  // the reader only views it
  const pdf::TSfntReader head(headTable);
  EXPECT_EQ(font.At("head").length, 54u);
  EXPECT_EQ(head.U16(50), 0u);
  EXPECT_EQ(font.At("hhea").length, 36u);
  EXPECT_EQ(pdf::TSfntReader(font.Table("hhea")).U16(34), glyphCount);
  EXPECT_EQ(font.At("maxp").length, 32u);
  EXPECT_EQ(pdf::TSfntReader(font.Table("maxp")).U16(4), glyphCount);
  EXPECT_EQ(pdf::TSfntReader(font.Table("maxp")).U16(6), 0x1234u);
  EXPECT_EQ(font.At("hmtx").length, 4 * glyphCount);
  EXPECT_EQ(font.Table("cvt "), "CVT1");
  EXPECT_EQ(font.Table("fpgm"), "FPG");
  EXPECT_EQ(font.Table("prep"), "PR");
}

INSTANTIATE_TEST_SUITE_P(AnsiFontSubset, AnsiSubsetLayout, ::testing::ValuesIn(kAnsiCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(AnsiFontSubset, MetricsNameAndPostTables) {
  const Sfnt font(AnsiSubset(GlyphFace(), u"\u00C1"));
  // Two empty metrics, the face's glyph 1 for the space, then old glyphs 3, 4, 7 and 8 (8 past
  // the long metrics: the last advance with its own left side bearing).
  EXPECT_EQ(font.Words16("hmtx"),
            (std::vector<uint32_t>{0, 0, 0, 0, 200, 11, 400, 13, 500, 14, 800, 17, 800, 18}));
  const std::string name = font.Table("name");
  ASSERT_EQ(name.size(), 260u);
  const std::vector<uint32_t> words = font.Words16("name");
  EXPECT_EQ(std::vector<uint32_t>(words.begin(), words.begin() + 3),
            (std::vector<uint32_t>{0, 10, 126}));
  const std::vector<std::vector<uint32_t>> records = {
      {1, 0, 0, 1, 5, 0},       {1, 0, 0, 2, 7, 5},       {1, 0, 0, 4, 5, 12},
      {1, 0, 0, 6, 7, 17},      {1, 0, 0, 3, 31, 24},     {3, 1, 0x409, 1, 10, 55},
      {3, 1, 0x409, 2, 14, 65}, {3, 1, 0x409, 4, 10, 79}, {3, 1, 0x409, 6, 14, 89},
      {3, 1, 0x409, 3, 30, 103}};
  for (size_t n = 0; n < records.size(); ++n) {
    EXPECT_EQ(std::vector<uint32_t>(words.begin() + 3 + 6 * n, words.begin() + 9 + 6 * n),
              records[n])
        << "record " << n;
  }
  EXPECT_EQ(name.substr(126, 24), "ArialRegularArialArialMT");
  EXPECT_EQ(name.substr(150, 31), std::string("Ardenvox: Arial") + std::string(16, '\0'));
  EXPECT_EQ(name.substr(229, 30), std::string("\0A\0r\0d\0e\0n\0v\0o\0x\0:\0 \0A\0r\0i\0a\0l", 30));
  EXPECT_EQ(name.back(), '\0');
  const std::string post = font.Table("post");
  // Version 3.0: no glyph names, which could not match the renumbered glyphs.
  ASSERT_EQ(post.size(), 32u);
  EXPECT_EQ(font.Words16("post"),
            (std::vector<uint32_t>{3, 0, 0, 0, 0xFF27, 150, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(AnsiFontSubset, FaceWithoutHintingTablesHasFewerEntries) {
  GlyphFace face;
  face.tables.erase("cvt ");
  const Sfnt noCvt(AnsiSubset(face, u"AB"));
  EXPECT_EQ(noCvt.numTables, 11);
  EXPECT_EQ(noCvt.At("cmap").offset, 188u);
  ExpectSearchFields(noCvt, 128, 3);
  face.tables.erase("fpgm");
  face.tables.erase("prep");
  const Sfnt none(AnsiSubset(face, u"AB"));
  EXPECT_EQ(none.Tags(), (std::vector<std::string>{"cmap", "glyf", "head", "hhea", "hmtx", "loca",
                                                   "maxp", "name", "post"}));
  ExpectSearchFields(none, 128, 3);
  ExpectChecksums(none);
}

// Glyph lengths are halved in a short loca: an odd-length outline (possible with a long loca) is
// padded with a zero byte. Outlines past what a short loca can address take a long one.
TEST(AnsiFontSubset, OddAndLargeOutlinesKeepLocaExact) {
  GlyphFace face;
  face.locaFormat = 1;
  face.glyphs[4] = Simple(4, 13);
  const Sfnt odd(AnsiSubset(face, u"AB"));
  EXPECT_EQ(odd.Table("glyf"), Simple(4, 13) + '\0' + Simple(5, 12));
  EXPECT_EQ(odd.Words16("loca"), (std::vector<uint32_t>{0, 0, 0, 0, 7, 13}));
  EXPECT_EQ(pdf::TSfntReader(odd.Table("head")).U16(50), 0u);

  face.glyphs[4] = Simple(4, 0x20001);
  const Sfnt large(AnsiSubset(face, u"AB"));
  EXPECT_EQ(pdf::TSfntReader(large.Table("head")).U16(50), 1u);
  EXPECT_EQ(large.Words16("loca"), (std::vector<uint32_t>{0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 14}));
  ExpectChecksums(large);
}

TEST(AnsiFontSubset, WholeFileNoCodesAndSymbolMaps) {
  const GlyphFace face;
  for (const char* marlett : {"Marlett", "MARLETT", "marlett"}) {
    EXPECT_EQ(AnsiSubset(face, u"ab", marlett), "WHOLE FILE") << marlett;
  }
  EXPECT_EQ(AnsiSubset(face, u""), "");

  // A face whose only map is Windows Symbol holds its characters at F000 plus their code; the
  // new font reaches them by the codes themselves.
  GlyphFace symbol;
  symbol.tables["cmap"] =
      Cmap({{3, 0, Format4({{0xF020, 0xF0FF, 0x10004 - 0xF041}, {0xFFFF, 0xFFFF, 1}}, {})}});
  const Sfnt font(AnsiSubset(symbol, u"AB"));
  EXPECT_EQ(font.Table("glyf"), Simple(4, 16) + Simple(5, 12));
  EXPECT_EQ(font.Words16("cmap", 282),
            (std::vector<uint32_t>{4, 40,   0,    6,      4,      1,      2, 0x20, 0x42, 0xFFFF,
                                   0, 0x20, 0x41, 0xFFFF, 0xFFE2, 0xFFC2, 1, 0,    0,    0}));
  const std::string byCode = font.Table("cmap").substr(26, 256);
  EXPECT_EQ(byCode[0x41], 3);
  EXPECT_EQ(byCode[0x42], 4);
}

// Two characters the face draws with one glyph both reach it.
TEST(AnsiFontSubset, CharactersSharingAGlyphBothMapToIt) {
  GlyphFace face;
  face.tables["cmap"] = Cmap(
      {{3, 1, Format4({{0x2D, 0x2D, 4 - 0x2D}, {0xAD, 0xAD, 4 - 0xAD}, {0xFFFF, 0xFFFF, 1}}, {})}});
  const Sfnt font(AnsiSubset(face, u"\u002D\u00AD"));
  const std::string byCode = font.Table("cmap").substr(26, 256);
  EXPECT_EQ(byCode[0x2D], 3);
  EXPECT_EQ(byCode[0xAD], 3);
}

// Composites naming themselves, each other or glyphs the face lacks end, and what they name
// outside the face becomes the empty glyph 0.
TEST(AnsiFontSubset, CompositeLoopsAndStrayComponentsEnd) {
  GlyphFace face;
  face.glyphs[7] = Composite({7, 8, 500});
  face.glyphs[8] = Composite({7});
  const Sfnt font(AnsiSubset(face, u"\u00C1"));
  EXPECT_EQ(font.Table("glyf"), Simple(3, 14) + Composite({4, 5, 0}) + Composite({4}));
}

// ---- the composite font's subset -------------------------------------------------------------

// The reader of the face after showing `text` and writing the subset into `out`.
struct CompositeSubset {
  pdf::TTTFData data;
  std::string out;
  CompositeSubset(const GlyphFace& face, const std::u16string& text) : data(face.Fetch()) {
    for (char16_t u : text) data.GlyphForChar(u);
    data.WriteSubset(out);
  }
};

TEST(TrueTypeSubset, TablesAsLaidOut) {
  const GlyphFace face;
  const CompositeSubset subset(face, u"\u00C1");
  const Sfnt font(subset.out);
  ASSERT_EQ(font.Tags(), (std::vector<std::string>{"hhea", "loca", "cmap", "head", "maxp", "cvt ",
                                                   "prep", "glyf", "hmtx", "fpgm"}));
  ExpectSearchFields(font, 128, 3);
  uint32_t offset = 172;
  for (const Sfnt::Entry& e : font.entries) {
    EXPECT_EQ(e.offset, offset) << e.tag;
    EXPECT_EQ(font.file.substr(e.offset + e.length, (4 - e.length % 4) % 4),
              std::string((4 - e.length % 4) % 4, '\0'))
        << e.tag;
    offset += (e.length + 3) / 4 * 4;
  }
  EXPECT_EQ(font.file.size(), offset);
  ExpectChecksums(font);

  // One used character: the quotation mark joins it. Glyph numbers stay; unused outlines go.
  EXPECT_EQ(subset.data.WidthsArray(), "[3[400]7[800]]");
  EXPECT_EQ(font.Words16("loca"), (std::vector<uint32_t>{0, 0, 0, 0, 7, 15, 15, 15, 28, 34, 34}));
  EXPECT_EQ(font.At("loca").length, 22u);  // followed by two zero bytes
  EXPECT_EQ(font.Table("glyf"), Simple(3, 14) + Simple(4, 16) + Composite({4, 8}) + Simple(8, 12));
  const auto all = face.All();
  for (const char* tag : {"hhea", "cmap", "maxp", "cvt ", "prep", "hmtx", "fpgm"}) {
    EXPECT_EQ(font.Table(tag), all.at(tag)) << tag;
  }
  std::string head = font.Table("head");
  Put32(head, 8, 0);
  EXPECT_EQ(head, all.at("head"));
}

TEST(TrueTypeSubset, LongLocaAndMissingHintingTables) {
  GlyphFace face;
  face.locaFormat = 1;
  face.tables.erase("cvt ");
  face.tables.erase("fpgm");
  face.tables.erase("prep");
  const Sfnt font(CompositeSubset(face, u"AB").out);
  ASSERT_EQ(font.Tags(),
            (std::vector<std::string>{"hhea", "loca", "cmap", "head", "maxp", "glyf", "hmtx"}));
  ExpectSearchFields(font, 64, 2);
  EXPECT_EQ(font.At("hhea").offset, 12u + 7 * 16);
  ExpectChecksums(font);
  EXPECT_EQ(font.Words16("loca"), (std::vector<uint32_t>{0,  0, 0,  0, 0,  0, 0,  0, 0,  0, 0,
                                                         16, 0, 28, 0, 28, 0, 28, 0, 28, 0, 28}));
}

// A face whose table holds a single character still gives a sound subset.
TEST(TrueTypeSubset, SingleCharacterFace) {
  GlyphFace face;
  face.tables["cmap"] = Cmap({{3, 1, Format4({{0x41, 0x41, 4 - 0x41}, {0xFFFF, 0xFFFF, 1}}, {})}});
  const CompositeSubset subset(face, u"");
  const Sfnt font(subset.out);
  EXPECT_EQ(subset.data.WidthsArray(), "[4[500]]");
  EXPECT_EQ(font.Table("glyf"), Simple(4, 16));
}

// ---- damaged faces ---------------------------------------------------------------------------

struct DamagedCase {
  const char* name;
  std::function<void(GlyphFace&)> damage;
  const char* message;      // of both builders
  const char* ansiMessage;  // when the single-byte builder says otherwise
};

std::string LocaWith(const GlyphFace& face, size_t entry, uint32_t value) {
  std::string loca = face.All().at("loca");
  Put16(loca, entry * 2, value);
  return loca;
}

const DamagedCase kDamaged[] = {
    {"NoGlyf", [](GlyphFace& f) { f.removed = {"glyf"}; }, res::kCannotReceiveFontData, nullptr},
    {"LocaGoesBackwards", [](GlyphFace& f) { f.tables["loca"] = LocaWith(f, 5, 2); },
     res::kUnknownFontFormat, nullptr},
    {"LocaPastGlyf", [](GlyphFace& f) { f.tables["loca"] = LocaWith(f, 10, 0x7000); },
     res::kUnknownFontFormat, nullptr},
    {"LocaTooShort", [](GlyphFace& f) { f.tables["loca"] = f.All().at("loca").substr(0, 20); },
     res::kUnknownFontFormat, nullptr},
    {"KeptGlyphShorterThanItsHeader", [](GlyphFace& f) { f.glyphs[4] = Simple(4, 6); },
     res::kUnknownFontFormat, nullptr},
    {"ComponentCutOff",
     [](GlyphFace& f) {
       f.glyphs[7] = Composite({4, 8}).substr(0, 24);
     },
     res::kUnknownFontFormat, nullptr},
    {"NoLoca", [](GlyphFace& f) { f.removed = {"loca"}; }, res::kCannotReceiveFontData, nullptr},
    {"LocaFormatUnknown", [](GlyphFace& f) { f.tables["head"] = Head(1000, 2); },
     res::kUnknownFontFormat, nullptr},
    {"SubtableOffsetOutsideCmap", [](GlyphFace& f) { Put32(f.tables["cmap"], 8, 0x7FFF0000); },
     res::kUnknownFontFormat, res::kOffsetError},
    {"LeftSideBearingsCut", [](GlyphFace& f) { f.tables["hmtx"].resize(33); }, nullptr,
     res::kUnknownFontFormat},
    {"MaxpShort", [](GlyphFace& f) { f.tables["maxp"].resize(6); }, nullptr,
     res::kUnknownFontFormat},
    {"UnitsPerEmZero", [](GlyphFace& f) { f.tables["head"] = Head(0); }, res::kUnknownFontFormat,
     nullptr},
    {"NoName", [](GlyphFace& f) { f.tables.erase("name"); }, nullptr, res::kCannotReceiveFontData},
};

void PrintTo(const DamagedCase& c, std::ostream* os) {
  *os << c.name;
}

class DamagedSubsetFace : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedSubsetFace, EndsInTheReadersMessage) {
  const DamagedCase& c = GetParam();
  GlyphFace face;
  c.damage(face);
  const auto message = [](const std::function<void()>& build) -> std::string {
    try {
      build();
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "no error";
  };
  // The composite font's reader takes the face first; some damage stops it already.
  const std::string composite = message([&] { CompositeSubset(face, u"\u00C1B"); });
  if (c.message) {
    EXPECT_EQ(composite, c.message);
  }
  EXPECT_EQ(message([&] { AnsiSubset(face, u"\u00C1B"); }),
            c.ansiMessage ? c.ansiMessage : c.message);
}

INSTANTIATE_TEST_SUITE_P(SubsetBuilders, DamagedSubsetFace, ::testing::ValuesIn(kDamaged),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
