// Fuzz target: a font file handed to both embedded-font builders, the composite font's subset
// and the single-byte font's compact subset, with a few used characters taken from the input.
// Each must end either in a font program whose directory holds together, or in one of the
// readers' messages.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/AnsiFontSubset.h"
#include "pdf/Resources.h"
#include "pdf/Sfnt.h"
#include "pdf/SfntSubset.h"
#include "pdf/TrueType.h"

namespace {

bool IsReadersMessage(const std::runtime_error& e) {
  const std::string_view message = e.what();
  return message == pdf::pdfResources::kUnknownFontFormat ||
         message == pdf::pdfResources::kCannotReceiveFontData ||
         message == pdf::pdfResources::kOffsetError;
}

// A written program holds together: every table of its directory lies inside the file, the
// whole file sums to the value the head table's adjustment aims at, and the program reads back
// through our own reader: its character map and metrics, and "loca" and "glyf" with every
// composite glyph's components inside their glyph.
void CheckProgram(const std::string& program) {
  const pdf::TSfntReader file(program);
  const uint16_t numTables = file.U16(4);
  if (program.size() < 12 + 16u * numTables) __builtin_trap();
  for (uint16_t n = 0; n < numTables; ++n) {
    const uint32_t offset = file.U32(12 + 16u * n + 8);
    const uint32_t length = file.U32(12 + 16u * n + 12);
    if (!file.Has(offset, length)) __builtin_trap();
  }
  if (pdf::sfntsubset::TableChecksum(program) != 0xB1B0AFBA) __builtin_trap();

  try {
    const pdf::TFontTableFetch tables = pdf::SfntTables(program);
    const pdf::TTTFData data(tables);
    pdf::sfntsubset::TGlyphTable glyphs(*tables("glyf"), *tables("loca"), data.NumGlyphs(),
                                        data.IndexToLocFormat());
    for (uint32_t g = 0; g < glyphs.Count(); ++g) glyphs.Keep(static_cast<uint16_t>(g));
    glyphs.KeepComponents();
  } catch (const std::exception&) {
    __builtin_trap();
  }
}

// Characters to show: the letters, and a few taken from the input's last bytes.
std::vector<char16_t> UsedCharacters(std::string_view input) {
  std::vector<char16_t> used = {u'A', u'"', u'\u00C1'};
  for (size_t n = 0; n < 6 && n < input.size(); ++n) {
    used.push_back(static_cast<uint8_t>(input[input.size() - 1 - n]));
  }
  return used;
}

void BuildComposite(const pdf::TFontTableFetch& fetch, const std::vector<char16_t>& used) {
  try {
    pdf::TTTFData data(fetch);
    for (char16_t u : used) data.GlyphForChar(u);
    std::string program;
    data.WriteSubset(program);
    CheckProgram(program);
  } catch (const std::runtime_error& e) {
    if (!IsReadersMessage(e)) __builtin_trap();
  }
}

void BuildSingleByte(const pdf::TFontTableFetch& fetch, std::vector<char16_t> used) {
  std::sort(used.begin(), used.end());
  used.erase(std::unique(used.begin(), used.end()), used.end());
  // One character, two, and all of them: the lone and the paired rules take other paths.
  for (const size_t count : {size_t{1}, size_t{2}, used.size()}) {
    try {
      const pdf::TAnsiFontSubset subset("Fuzz Face", fetch, [] { return std::string(); });
      std::string program;
      subset.BuildSubset(std::span<const char16_t>(used.data(), count), program);
      CheckProgram(program);
    } catch (const std::runtime_error& e) {
      if (!IsReadersMessage(e)) __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file(reinterpret_cast<const char*>(data), size);
  pdf::TFontTableFetch fetch;
  try {
    fetch = pdf::SfntTables(file);
  } catch (const std::runtime_error& e) {
    if (!IsReadersMessage(e)) __builtin_trap();
    return 0;
  }
  const std::vector<char16_t> used = UsedCharacters(file);
  BuildComposite(fetch, used);
  BuildSingleByte(fetch, used);
  return 0;
}
