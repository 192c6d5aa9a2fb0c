// Fuzz target: a font file as the TrueType reader gets it, every face of it (the first two of a
// collection). Reading must end either in a face whose character table is sound, or in one of the
// reader's two messages; and the texts made from a sound face must hold together.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "pdf/Resources.h"
#include "pdf/Sfnt.h"
#include "pdf/TrueType.h"

namespace {

bool IsReadersMessage(const std::runtime_error& e) {
  const std::string_view message = e.what();
  return message == pdf::pdfResources::kUnknownFontFormat ||
         message == pdf::pdfResources::kCannotReceiveFontData;
}

void CheckFace(pdf::TTTFData& data, std::string_view input) {
  const auto& table = data.CharTable();
  if (table.empty()) __builtin_trap();
  for (size_t n = 0; n < table.size(); ++n) {
    const pdf::TCharEntry& e = table[n];
    if (n > 0 && table[n - 1].code >= e.code) __builtin_trap();
    if (e.glyph == 0 || e.glyph >= data.NumGlyphs()) __builtin_trap();
    if (e.code == 0xFFFF || (e.code >= 0xD800 && e.code <= 0xDFFF)) __builtin_trap();
  }
  // The lookups agree with the table; a sample of a large table is enough and keeps runs fast.
  for (size_t n = 0; n < table.size(); n += 1 + table.size() / 1024) {
    const pdf::TCharEntry& e = table[n];
    if (data.CMap().Lookup(e.code) != e.glyph || data.GlyphOfCode(e.code) != e.glyph) {
      __builtin_trap();
    }
    if (e.width != data.GlyphWidth(e.glyph)) __builtin_trap();
  }
  // Show the input's own bytes as text, two to a character, and a stretch of the table.
  for (size_t n = 0; n + 1 < input.size() && n < 512; n += 2) {
    const auto u = static_cast<uint16_t>(static_cast<uint8_t>(input[n]) << 8 |
                                         static_cast<uint8_t>(input[n + 1]));
    if (data.WidthForChar(u) > 65535u * 1000u / 16u) __builtin_trap();
    data.GlyphForChar(u);
  }
  for (size_t n = 0; n < table.size() && n < 300; n += 3) data.GlyphForChar(table[n].code);
  const size_t used = static_cast<size_t>(
      std::count_if(table.begin(), table.end(), [](const pdf::TCharEntry& e) { return e.used; }));
  if (used == 0) __builtin_trap();

  const std::string widths = data.WidthsArray();
  if (widths.front() != '[' || widths.back() != ']') __builtin_trap();
  std::string cmap;
  data.WriteToUnicode("TT1", cmap);
  size_t lines = 0;
  for (size_t at = cmap.find("> <"); at != std::string::npos; at = cmap.find("> <", at + 1)) {
    ++lines;
  }
  // One bfchar line per used entry, plus the codespace range.
  if (lines != used + 1) __builtin_trap();
}

void ReadFace(const std::string& file, uint32_t index) {
  try {
    const pdf::TFontTableFetch fetch = pdf::SfntTables(file, index);
    try {
      pdf::ReadFaceMetrics(fetch);
    } catch (const std::runtime_error& e) {
      if (!IsReadersMessage(e)) __builtin_trap();
    }
    pdf::TTTFData data(fetch);
    CheckFace(data, file);
  } catch (const std::runtime_error& e) {
    if (!IsReadersMessage(e)) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file(reinterpret_cast<const char*>(data), size);
  ReadFace(file, 0);
  if (file.starts_with("ttcf")) ReadFace(file, 1);
  return 0;
}
