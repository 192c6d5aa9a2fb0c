#include "AnsiFontSubset.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "Format.h"
#include "Resources.h"
#include "SfntSubset.h"
#include "TrueType.h"
#include "photoleaf/pdf/Fonts.h"

namespace pdf {

namespace {

using namespace sfntsubset;

// The first `size` bytes of a fixed-size table; a shorter one is damaged.
std::string Fixed(std::string table, size_t size) {
  if (table.size() < size) ThrowDamagedFace();
  table.resize(size);
  return table;
}

constexpr char16_t kSpace = 0x20;
constexpr char16_t kQuotationMark = 0x22;
constexpr char16_t kNoBreakSpace = 0xA0;
constexpr uint16_t kFirstKeptGlyph = 3;  // after the two empty glyphs and the space
constexpr uint16_t kSpaceGlyph = 2;

// One character the new map reaches.
struct Item {
  char16_t unicode = 0;
  uint8_t code = 0;    // WinAnsi
  uint16_t glyph = 0;  // in the new font
};

// The new "cmap": a Macintosh Roman format-0 subtable by byte code and a Windows Unicode format-4
// subtable, whose segments join consecutive characters with consecutive glyphs.
std::string CharacterMap(const std::vector<Item>& items) {
  std::string cmap;
  AppendU16(cmap, 0);  // version
  AppendU16(cmap, 2);  // numTables
  AppendU16(cmap, 1);  // Macintosh, Roman
  AppendU16(cmap, 0);
  AppendU32(cmap, 20);
  AppendU16(cmap, 3);  // Windows, Unicode BMP
  AppendU16(cmap, 1);
  AppendU32(cmap, 282);

  std::string byCode(256, '\0');
  byCode[kSpace] = static_cast<char>(kSpaceGlyph);
  // A byte holds glyph numbers up to 255 only; a higher one stays reachable through the Unicode
  // subtable, which readers of a PDF TrueType font take first.
  for (const Item& item : items) {
    if (item.glyph <= 0xFF) byCode[item.code] = static_cast<char>(item.glyph);
  }
  AppendU16(cmap, 0);    // format
  AppendU16(cmap, 262);  // length
  AppendU16(cmap, 0);    // language
  cmap += byCode;

  struct Segment {
    uint16_t start = 0;
    uint16_t end = 0;
    uint16_t delta = 0;
    uint16_t lastGlyph = 0;
  };
  std::vector<Segment> segments = {
      {kSpace, kSpace, static_cast<uint16_t>(kSpaceGlyph - kSpace), kSpaceGlyph}};
  for (const Item& item : items) {
    Segment& current = segments.back();
    if (item.unicode == current.end + 1 && item.glyph == current.lastGlyph + 1) {
      current.end = item.unicode;
      current.lastGlyph = item.glyph;
    } else {
      segments.push_back({item.unicode, item.unicode,
                          static_cast<uint16_t>(item.glyph - item.unicode), item.glyph});
    }
  }
  segments.push_back({0xFFFF, 0xFFFF, 1, 0});

  const auto segCount = static_cast<uint16_t>(segments.size());
  uint16_t power = 1;
  uint16_t entrySelector = 0;
  while (power * 2 <= segCount) {
    power = static_cast<uint16_t>(power * 2);
    ++entrySelector;
  }
  AppendU16(cmap, 4);  // format
  AppendU16(cmap, static_cast<uint16_t>(16 + 8 * segCount));
  AppendU16(cmap, 0);  // language
  AppendU16(cmap, static_cast<uint16_t>(2 * segCount));
  AppendU16(cmap, static_cast<uint16_t>(2 * power));
  AppendU16(cmap, entrySelector);
  AppendU16(cmap, static_cast<uint16_t>(2 * segCount - 2 * power));
  for (const Segment& s : segments) AppendU16(cmap, s.end);
  AppendU16(cmap, 0);  // reservedPad
  for (const Segment& s : segments) AppendU16(cmap, s.start);
  for (const Segment& s : segments) AppendU16(cmap, s.delta);
  for (size_t n = 0; n < segments.size(); ++n) AppendU16(cmap, 0);  // idRangeOffset
  return cmap;
}

// The naming table every subset carries, whatever the face: a PDF reader names the font from the
// font dictionary, never from here.
std::string NamingTable() {
  struct Name {
    uint16_t id;
    const char* text;
    size_t length;  // bytes of the Macintosh string
  };
  const Name names[] = {{1, "Arial", 5},
                        {2, "Regular", 7},
                        {4, "Arial", 5},
                        {6, "ArialMT", 7},
                        {3, "Ardenvox: Arial", 31}};
  std::string records;
  std::string storage;
  const auto record = [&](uint16_t platform, uint16_t encoding, uint16_t language, uint16_t id,
                          const std::string& bytes) {
    AppendU16(records, platform);
    AppendU16(records, encoding);
    AppendU16(records, language);
    AppendU16(records, id);
    AppendU16(records, static_cast<uint16_t>(bytes.size()));
    AppendU16(records, static_cast<uint16_t>(storage.size()));
    storage += bytes;
  };
  for (const Name& n : names) {
    std::string bytes(n.text);
    bytes.resize(n.length, '\0');
    record(1, 0, 0, n.id, bytes);
  }
  for (const Name& n : names) {
    std::string utf16;
    for (const char* c = n.text; *c != '\0'; ++c) {
      utf16 += '\0';
      utf16 += *c;
    }
    record(3, 1, 0x0409, n.id, utf16);
  }
  storage += '\0';
  std::string table;
  AppendU16(table, 0);   // format
  AppendU16(table, 10);  // count
  AppendU16(table, static_cast<uint16_t>(6 + records.size()));
  return table + records + storage;
}

// A fixed "post" table of version 3.0, which names no glyphs. A table naming glyphs would have
// to name every glyph of the subset, whose count varies; a fixed list of names would give the
// renumbered glyphs names of other characters, and a reader going by names would draw those.
// Readers reach the glyphs of an embedded TrueType font through its "cmap".
std::string PostTable() {
  std::string post;
  AppendU32(post, 0x00030000);
  AppendU32(post, 0);  // italicAngle
  AppendU16(post, static_cast<uint16_t>(-217));
  AppendU16(post, 150);
  for (int n = 0; n < 5; ++n) AppendU32(post, 0);  // isFixedPitch, memory usage
  return post;
}

}  // namespace

TAnsiFontSubset::TAnsiFontSubset(std::string faceName, TFontTableFetch tables,
                                 std::function<std::string()> fontFile)
    : faceName_(std::move(faceName)), tables_(std::move(tables)), fontFile_(std::move(fontFile)) {}

bool TAnsiFontSubset::EmbedsWholeFile() const {
  return AsciiUpper(faceName_) == "MARLETT";
}

void TAnsiFontSubset::BuildSubset(std::span<const char16_t> codes, std::string& out) const {
  if (codes.empty()) return;
  if (EmbedsWholeFile()) {
    out += fontFile_();
    return;
  }

  const std::string cmapBytes = RequiredTable(tables_, "cmap");
  const std::optional<std::string> cvt = tables_("cvt ");
  const std::optional<std::string> fpgm = tables_("fpgm");
  std::string glyf = RequiredTable(tables_, "glyf");
  std::string head = Fixed(RequiredTable(tables_, "head"), kHeadSize);
  std::string hhea = Fixed(RequiredTable(tables_, "hhea"), kHheaSize);
  const std::string hmtx = RequiredTable(tables_, "hmtx");
  const std::string loca = RequiredTable(tables_, "loca");
  std::string maxp = Fixed(RequiredTable(tables_, "maxp"), kMaxpSize);
  RequiredTable(tables_, "name");  // required of an installed face, though not copied
  RequiredTable(tables_, "post");
  const std::optional<std::string> prep = tables_("prep");

  const uint16_t numGlyphs = TSfntReader(maxp).U16(kMaxpNumGlyphs);
  const uint16_t numberOfHMetrics = TSfntReader(hhea).U16(kHheaNumberOfHMetrics);
  const uint16_t unitsPerEm = TSfntReader(head).U16(kHeadUnitsPerEm);
  if (numGlyphs == 0 || numberOfHMetrics == 0 || unitsPerEm < 16 || unitsPerEm > 16384)
    ThrowDamagedFace();
  const std::optional<uint32_t> subtable = TCMap4::ChosenSubtable(cmapBytes);
  if (subtable && !TSfntReader(cmapBytes).Has(*subtable, 4)) {
    throw std::runtime_error(pdfResources::kOffsetError);
  }
  const TCMap4 cmap(cmapBytes);
  TGlyphTable glyphs(std::move(glyf), loca, numGlyphs,
                     TSfntReader(head).S16(kHeadIndexToLocFormat));

  // Where the map holds a character: at its Unicode value, or, in a symbol font's map (Windows
  // symbol encoding), at F000 plus its byte code, as Windows looks symbol fonts up.
  const auto inMap = [&cmap](uint32_t code) {
    return std::any_of(
        cmap.Segments().begin(), cmap.Segments().end(),
        [code](const TCMap4Segment& s) { return s.startCount <= code && code <= s.endCount; });
  };
  const auto mapCode = [&inMap](char16_t u) -> std::optional<uint16_t> {
    if (inMap(u)) return u;
    const uint8_t code = UnicodeToWinAnsi(u);
    if (code != 0 && inMap(0xF000u | code)) return static_cast<uint16_t>(0xF000u | code);
    return std::nullopt;
  };
  struct Wanted {
    char16_t unicode = 0;
    uint16_t mapCode = 0;  // where the face's map holds it
  };
  const auto wantedOf = [&mapCode](char16_t u) { return Wanted{u, mapCode(u).value_or(u)}; };

  // The used characters the map holds, and the quotation mark beside a lone character (or beside
  // a character and the empty no-break space) so that the font has at least two glyphs.
  std::vector<Wanted> wanted;
  for (char16_t u : codes) {
    if (mapCode(u)) wanted.push_back(wantedOf(u));
  }
  if (codes.size() == 1) {
    const Wanted first = wanted.empty() ? Wanted{} : wanted.front();
    const Wanted quote = wantedOf(kQuotationMark);
    wanted = first.unicode < kQuotationMark ? std::vector{first, quote} : std::vector{quote, first};
  } else if (codes.size() == 2 && wanted.size() == 2 && wanted[1].unicode == kNoBreakSpace) {
    wanted.insert(wanted.begin() + 1, wantedOf(kQuotationMark));
  }
  // Characters up to the space have no outline worth keeping; the missing glyph is never kept
  // for a character.
  std::erase_if(wanted, [](const Wanted& w) { return w.unicode <= kSpace; });
  for (const Wanted& w : wanted) {
    if (const uint16_t glyph = cmap.Lookup(w.mapCode); glyph != 0) glyphs.Keep(glyph);
  }
  glyphs.KeepComponents();
  glyphs.DropUnkept();

  // New numbers: the kept glyphs with outline data, from 3 on, in the face's order.
  std::vector<uint16_t> kept;
  std::vector<uint16_t> newGlyph(numGlyphs, 0);
  for (uint16_t g = 0; g < numGlyphs; ++g) {
    if (glyphs.Length(g) == 0) continue;
    if (kept.size() + kFirstKeptGlyph > 0xFFFF) ThrowDamagedFace();
    newGlyph[g] = static_cast<uint16_t>(kept.size() + kFirstKeptGlyph);
    kept.push_back(g);
  }
  const auto glyphCount = static_cast<uint16_t>(kept.size() + kFirstKeptGlyph);

  // Outlines with their component indices renumbered (a component the new font lacks becomes the
  // empty glyph 0), each padded to an even length so that a short "loca" can hold its offsets.
  std::string newGlyf;
  std::vector<uint32_t> ends;
  for (uint16_t g : kept) {
    const std::string_view data = glyphs.Data(g);
    std::string outline(data);
    if (IsComposite(data)) {
      ForEachComponent(data, [&](size_t at, uint16_t component) {
        PutU16(outline, at, component < numGlyphs ? newGlyph[component] : 0);
      });
    }
    if (outline.size() % 2 != 0) outline += '\0';
    newGlyf += outline;
    if (newGlyf.size() > 0xFFFFFFFFu) ThrowDamagedFace();
    ends.push_back(static_cast<uint32_t>(newGlyf.size()));
  }
  const bool longOffsets = newGlyf.size() > 0x1FFFE;
  std::string newLoca;
  const auto appendOffset = [&](uint32_t offset) {
    if (longOffsets) {
      AppendU32(newLoca, offset);
    } else {
      AppendU16(newLoca, static_cast<uint16_t>(offset / 2));
    }
  };
  for (int n = 0; n < 4; ++n) appendOffset(0);  // glyphs 0 to 2 are empty
  for (uint32_t end : ends) appendOffset(end);

  // One long metric per glyph: none for the two empty glyphs, the face's glyph 1 for the space.
  std::string newHmtx;
  const auto appendMetric = [&newHmtx](THorMetric m) {
    AppendU16(newHmtx, m.advance);
    AppendU16(newHmtx, m.leftSideBearing);
  };
  appendMetric({});
  appendMetric({});
  appendMetric(numGlyphs > 1 ? HorizontalMetric(hmtx, numberOfHMetrics, 1) : THorMetric{});
  for (uint16_t g : kept) appendMetric(HorizontalMetric(hmtx, numberOfHMetrics, g));

  // The character of each kept glyph: the first code the face maps to it (codes ascending), then
  // every used character whose glyph it is, so that two characters sharing a glyph both reach it.
  // Only WinAnsi characters after the space take part.
  std::vector<Item> items;
  const auto addItem = [&items](char16_t u, uint16_t glyph) {
    const uint8_t code = UnicodeToWinAnsi(u);
    if (code <= kSpace) return;
    const bool known = std::any_of(items.begin(), items.end(),
                                   [u](const Item& item) { return item.unicode == u; });
    if (!known) items.push_back({u, code, glyph});
  };
  std::vector<bool> named(numGlyphs, false);
  for (const TCMap4::Mapping& m : cmap.Mappings()) {
    if (m.glyph >= numGlyphs || newGlyph[m.glyph] == 0 || named[m.glyph]) continue;
    named[m.glyph] = true;
    addItem(m.code, newGlyph[m.glyph]);
  }
  for (const Wanted& w : wanted) {
    const uint16_t glyph = cmap.Lookup(w.mapCode);
    if (glyph < numGlyphs && newGlyph[glyph] != 0) addItem(w.unicode, newGlyph[glyph]);
  }
  std::sort(items.begin(), items.end(),
            [](const Item& a, const Item& b) { return a.unicode < b.unicode; });

  PutU16(head, kHeadIndexToLocFormat, longOffsets ? 1 : 0);
  PutU16(hhea, kHheaNumberOfHMetrics, glyphCount);
  PutU16(maxp, kMaxpNumGlyphs, glyphCount);

  std::vector<TSfntTable> tables;
  const auto add = [&tables](std::string_view tag, std::string data) {
    tables.push_back({SfntTag(tag), std::move(data)});
  };
  add("cmap", CharacterMap(items));
  if (cvt) add("cvt ", *cvt);
  if (fpgm) add("fpgm", *fpgm);
  add("glyf", std::move(newGlyf));
  add("head", std::move(head));
  add("hhea", std::move(hhea));
  add("hmtx", std::move(newHmtx));
  add("loca", std::move(newLoca));
  add("maxp", std::move(maxp));
  add("name", NamingTable());
  add("post", PostTable());
  if (prep) add("prep", *prep);
  WriteSfnt(std::move(tables), out);
}

}  // namespace pdf
