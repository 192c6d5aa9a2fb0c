/*
 * Converts UTF-8 text for PDF text strings. DecodeUtf8 validates the text and splits it into code
 * points. ToPdfDocEncoding maps each code point to one byte, first through a table of the codes
 * that differ from Latin-1, then through the ranges that match it. EncodeTextString falls back to
 * UTF-16BE with a byte-order mark when any character has no byte. Invalid UTF-8 comes back
 * unchanged from EncodePdfDocEncoding, so decoding cannot fail in that fallback.
 */
#include "TextString.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace pdf {

std::optional<std::vector<char32_t>> DecodeUtf8(std::string_view text) {
  std::vector<char32_t> out;
  // Each byte yields at most one code point, so the input size bounds the result.
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      // The lead byte's high bits give the sequence length and its low bits the first payload
      // bits. `minimum` is the least value that needs this length, which is how overlong forms are
      // refused.
      extra = 1, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, cp = lead & 0x07, minimum = 0x10000;
    } else {
      // A continuation byte (10xxxxxx) or a byte of 0xF8 or above cannot lead a sequence.
      return std::nullopt;
    }
    // The sequence needs bytes i through i + extra. For example, a lone 0xC3 ending 1-byte text
    // gives 0 + 1 >= 1, which is refused.
    if (i + static_cast<size_t>(extra) >= text.size()) return std::nullopt;
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      // Each continuation byte adds six bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
      cp = (cp << 6) | (next & 0x3F);
    }
    // For example, C0 80 decodes to 0 but needs at least 0x80, and ED A0 80 decodes to the
    // surrogate 0xD800.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    out.push_back(cp);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

namespace {

// PDFDocEncoding (ISO 32000-1, Annex D.2): the codes that differ from ISO Latin-1.
struct Special {
  uint8_t code;
  char32_t unicode;
};
constexpr Special kSpecials[] = {
    {0x18, 0x02D8}, {0x19, 0x02C7}, {0x1A, 0x02C6}, {0x1B, 0x02D9}, {0x1C, 0x02DD}, {0x1D, 0x02DB},
    {0x1E, 0x02DA}, {0x1F, 0x02DC}, {0x80, 0x2022}, {0x81, 0x2020}, {0x82, 0x2021}, {0x83, 0x2026},
    {0x84, 0x2014}, {0x85, 0x2013}, {0x86, 0x0192}, {0x87, 0x2044}, {0x88, 0x2039}, {0x89, 0x203A},
    {0x8A, 0x2212}, {0x8B, 0x2030}, {0x8C, 0x201E}, {0x8D, 0x201C}, {0x8E, 0x201D}, {0x8F, 0x2018},
    {0x90, 0x2019}, {0x91, 0x201A}, {0x92, 0x2122}, {0x93, 0xFB01}, {0x94, 0xFB02}, {0x95, 0x0141},
    {0x96, 0x0152}, {0x97, 0x0160}, {0x98, 0x0178}, {0x99, 0x017D}, {0x9A, 0x0131}, {0x9B, 0x0142},
    {0x9C, 0x0153}, {0x9D, 0x0161}, {0x9E, 0x017E}, {0xA0, 0x20AC},
};

std::optional<uint8_t> ToPdfDocEncoding(char32_t cp) {
  for (const Special& s : kSpecials) {
    // The table is searched first, so a code point it lists takes its table byte before the
    // Latin-1 ranges are tried.
    if (s.unicode == cp) return s.code;
  }
  // Control characters below 0x18 pass as themselves, as ASCII text always has.
  if (cp < 0x18 || (cp >= 0x20 && cp < 0x7F)) return static_cast<uint8_t>(cp);
  // Latin-1 from 0xA1 on, except the undefined soft-hyphen slot 0xAD.
  if (cp >= 0xA1 && cp <= 0xFF && cp != 0xAD) return static_cast<uint8_t>(cp);
  // 0x18 to 0x1F, 0x7F to 0xA0, 0xAD and anything above 0xFF that the table does not list have no
  // code.
  return std::nullopt;
}

void AppendUtf16Unit(std::string& out, uint32_t unit) {
  out += static_cast<char>((unit >> 8) & 0xFF);
  out += static_cast<char>(unit & 0xFF);
}

}  // namespace

std::optional<std::string> EncodePdfDocEncoding(std::string_view utf8, char32_t* missing) {
  const auto codePoints = DecodeUtf8(utf8);
  // Bytes that are not UTF-8 are taken as already encoded and returned as they are.
  if (!codePoints) return std::string(utf8);
  std::string single;
  single.reserve(codePoints->size());
  for (char32_t cp : *codePoints) {
    const auto code = ToPdfDocEncoding(cp);
    if (!code) {
      // Conversion stops at the first character without a code, so `missing` holds that first one.
      if (missing != nullptr) *missing = cp;
      return std::nullopt;
    }
    single += static_cast<char>(*code);
  }
  return single;
}

std::string EncodeUtf8(char32_t cp) {
  std::string out;
  // The byte count follows the code point's range. For example, U+20AC gives E2 82 AC.
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

std::string EncodeTextString(std::string_view utf8) {
  if (auto single = EncodePdfDocEncoding(utf8)) return *single;

  // Valid UTF-8 (invalid input came back above) with a character outside PDFDocEncoding.
  const auto codePoints = DecodeUtf8(utf8);
  // FE FF marks the string as UTF-16BE for readers.
  std::string wide = "\xFE\xFF";
  for (char32_t cp : *codePoints) {
    if (cp >= 0x10000) {
      // A character above the BMP becomes a surrogate pair. For U+1F600, v = 0xF600, so the high
      // unit is 0xD800 + 0x3D = 0xD83D and the low unit is 0xDC00 + 0x200 = 0xDE00.
      const uint32_t v = cp - 0x10000;
      AppendUtf16Unit(wide, 0xD800 + (v >> 10));
      AppendUtf16Unit(wide, 0xDC00 + (v & 0x3FF));
    } else {
      AppendUtf16Unit(wide, cp);
    }
  }
  return wide;
}

}  // namespace pdf
