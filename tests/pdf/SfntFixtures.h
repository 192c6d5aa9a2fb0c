// Tables of TrueType faces made in code, for the reader's and the subset builders' tests: each
// helper writes one table (or one format-4 subtable) from the few values a test cares about.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sfnttest {

inline void Put16(std::string& data, size_t offset, uint32_t value) {
  data[offset] = static_cast<char>(value >> 8 & 0xFF);
  data[offset + 1] = static_cast<char>(value & 0xFF);
}
inline void Put32(std::string& data, size_t offset, uint32_t value) {
  Put16(data, offset, value >> 16);
  Put16(data, offset + 2, value & 0xFFFF);
}
inline std::string Words(const std::vector<uint32_t>& values) {
  std::string data(values.size() * 2, '\0');
  for (size_t n = 0; n < values.size(); ++n) Put16(data, 2 * n, values[n]);
  return data;
}

inline std::string Head(uint32_t unitsPerEm, uint32_t indexToLocFormat = 0) {
  std::string head(54, '\0');
  Put32(head, 0, 0x00010000);
  Put32(head, 12, 0x5F0F3CF5);  // magicNumber
  Put16(head, 18, unitsPerEm);
  Put16(head, 36, static_cast<uint16_t>(-100));  // xMin
  Put16(head, 38, static_cast<uint16_t>(-420));  // yMin
  Put16(head, 40, 2000);                         // xMax
  Put16(head, 42, 1900);                         // yMax
  Put16(head, 50, indexToLocFormat);
  return head;
}
inline std::string Hhea(uint32_t numberOfHMetrics) {
  std::string hhea(36, '\0');
  Put32(hhea, 0, 0x00010000);
  Put16(hhea, 4, 1854);                         // ascender
  Put16(hhea, 6, static_cast<uint16_t>(-434));  // descender
  Put16(hhea, 34, numberOfHMetrics);
  return hhea;
}
inline std::string Maxp(uint32_t numGlyphs) {
  std::string maxp(6, '\0');
  Put32(maxp, 0, 0x00005000);
  Put16(maxp, 4, numGlyphs);
  return maxp;
}
inline std::string Hmtx(const std::vector<uint32_t>& advances) {
  std::vector<uint32_t> words;
  for (uint32_t advance : advances) words.insert(words.end(), {advance, 0});
  return Words(words);
}
inline std::string Post(bool fixedPitch) {
  std::string post(32, '\0');
  Put32(post, 0, 0x00030000);
  Put32(post, 4, static_cast<uint32_t>(-12 * 65536 - 32768));  // italicAngle -12.5
  Put32(post, 12, fixedPitch ? 1 : 0);
  return post;
}

// A format-4 segment; `array` is the index into the glyph index array where its glyphs start, or
// -1 for a segment mapped by idDelta alone. `rawRangeOffset` replaces the computed idRangeOffset.
struct Seg {
  uint16_t start;
  uint16_t end;
  int16_t delta;
  int array = -1;
  int rawRangeOffset = -1;
};

inline std::string Format4(const std::vector<Seg>& segs, const std::vector<uint32_t>& glyphIds) {
  const auto n = static_cast<uint32_t>(segs.size());
  std::vector<uint32_t> words = {4, 0, 0, 2 * n, 0, 0, 0};
  for (const Seg& s : segs) words.push_back(s.end);
  words.push_back(0);
  for (const Seg& s : segs) words.push_back(s.start);
  for (const Seg& s : segs) words.push_back(static_cast<uint16_t>(s.delta));
  for (uint32_t i = 0; i < n; ++i) {
    const Seg& s = segs[i];
    words.push_back(s.rawRangeOffset >= 0 ? static_cast<uint32_t>(s.rawRangeOffset)
                    : s.array < 0         ? 0
                                          : 2 * (n - i + static_cast<uint32_t>(s.array)));
  }
  words.insert(words.end(), glyphIds.begin(), glyphIds.end());
  std::string table = Words(words);
  Put16(table, 2, static_cast<uint32_t>(table.size()));
  return table;
}

struct Subtable {
  uint16_t platform;
  uint16_t encoding;
  std::string data;
};
inline std::string Cmap(const std::vector<Subtable>& subtables) {
  std::string cmap = Words({0, static_cast<uint32_t>(subtables.size())});
  std::string data;
  const size_t first = 4 + 8 * subtables.size();
  for (const Subtable& s : subtables) {
    std::string record = Words({s.platform, s.encoding, 0, 0});
    Put32(record, 4, static_cast<uint32_t>(first + data.size()));
    cmap += record;
    data += s.data;
  }
  return cmap + data;
}

}  // namespace sfnttest
