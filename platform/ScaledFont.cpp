// The face behind a ScaledFont: opening it through FreeType, its character map, its sfnt tables
// and the face as a standalone font file.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "FreeTypeFace.h"
#include "photoleaf/platform/PlatformError.h"

namespace platform {

// Throws when FreeType cannot start, so a constructed library always holds a usable handle for
// OpenFace and CloseFace.
FreeTypeLibrary::FreeTypeLibrary() {
  if (FT_Init_FreeType(&library_) != 0) {
    throw PlatformError("FreeType could not be started, so no font can be read.");
  }
}

FreeTypeLibrary::~FreeTypeLibrary() {
  FT_Done_FreeType(library_);
}

// Faces are opened and closed under the same mutex, as FreeType requires for faces that share one
// library. The caller owns the returned face and hands it back through CloseFace.
FT_Face FreeTypeLibrary::OpenFace(const std::filesystem::path& file, int index) {
  const std::lock_guard lock(mutex_);
  FT_Face face = nullptr;
  if (FT_New_Face(library_, file.c_str(), index, &face) != 0) {
    throw PlatformError("The font file " + file.string() + " (face " + std::to_string(index) +
                        ") cannot be read.");
  }
  return face;
}

void FreeTypeLibrary::CloseFace(FT_Face face) {
  const std::lock_guard lock(mutex_);
  FT_Done_Face(face);
}

ScaledFont::Impl::Impl(std::shared_ptr<FreeTypeLibrary> lib, FontFace chosen, FontRequest asked,
                       Charset realised)
    : library(std::move(lib)),
      face(std::move(chosen)),
      request(std::move(asked)),
      charset(realised) {
  // Checked before any face is opened, so a rejected request opens nothing. The sign is ignored
  // here because a negative height asks for the em size rather than the cell.
  if (std::abs(static_cast<long>(request.height)) > kMaxFontPixels ||
      std::abs(static_cast<long>(request.width)) > kMaxFontPixels) {
    throw PlatformError("A font of " + std::to_string(request.width) + " by " +
                        std::to_string(request.height) +
                        " pixels is out of range; heights and widths go up to " +
                        std::to_string(kMaxFontPixels) + ".");
  }
  ftFace = library->OpenFace(face.file, face.index);
  design = ReadDesignMetrics(ftFace);

  // The Unicode map where the face has one; symbol fonts have only the symbol map.
  if (FT_Select_Charmap(ftFace, FT_ENCODING_UNICODE) != 0 &&
      FT_Select_Charmap(ftFace, FT_ENCODING_MS_SYMBOL) == 0) {
    symbolMap = true;
  }

  // A zero height stands for 16. A negative height fixes the em: -12 gives a ratio of 12 over
  // unitsPerEm and emPixels 12, with no cell height. A positive height spreads winAscent plus
  // winDescent over that many pixels, and the em follows from that ratio.
  const int height = request.height == 0 ? 16 : request.height;
  if (height < 0) {
    yNumerator = -height;
    yDenominator = design.unitsPerEm;
    emPixels = -height;
  } else {
    yNumerator = height;
    yDenominator = design.winAscent + design.winDescent;
    cellHeight = height;
    emPixels = static_cast<int>(std::lround(ScaleY(design.unitsPerEm)));
  }
  xNumerator = yNumerator;
  xDenominator = yDenominator;
  // Without a width, x uses the same ratio as y. With a width, x is |width| over the average
  // character width. When the face gives no average, half the em is used, and never less than 1,
  // so the denominator cannot be zero.
  if (request.width != 0) {
    xNumerator = std::abs(request.width);
    xDenominator =
        design.xAvgCharWidth > 0 ? design.xAvgCharWidth : std::max(1, design.unitsPerEm / 2);
  }
}

ScaledFont::Impl::~Impl() {
  // Closes through the library, so the face is released under the lock it was opened under.
  if (ftFace != nullptr) library->CloseFace(ftFace);
}

bool ScaledFont::Impl::HasTrueTypeOutlines() const {
  FT_ULong length = 0;
  // A null buffer only asks for the table's length; a face that has a glyf table has TrueType
  // outlines rather than CFF ones.
  return FT_IS_SFNT(ftFace) &&
         FT_Load_Sfnt_Table(ftFace, TableTag("glyf"), 0, nullptr, &length) == 0;
}

uint32_t ScaledFont::Impl::Glyph(char32_t character) const {
  FT_UInt glyph = FT_Get_Char_Index(ftFace, character);
  // Index 0 is the missing glyph, so only a miss in a symbol face tries the fallbacks. 0x41 is
  // looked up again as 0xF041, and 0xF041 as 0x41.
  if (glyph != 0 || !symbolMap) return glyph;
  // Symbol fonts put their characters at U+F020–U+F0FF; codes and Unicode values in the single-
  // byte range reach them there, as desktop text output does.
  if (character <= 0xFF) return FT_Get_Char_Index(ftFace, 0xF000 | character);
  if (character >= 0xF000 && character <= 0xF0FF) {
    return FT_Get_Char_Index(ftFace, character & 0xFF);
  }
  return 0;
}

std::optional<std::string> ScaledFont::Impl::Table(uint32_t tag) const {
  // Tag 0 would make FreeType load the whole font file instead of a table, so it is refused.
  if (tag == 0 || !FT_IS_SFNT(ftFace)) return std::nullopt;
  FT_ULong length = 0;
  if (FT_Load_Sfnt_Table(ftFace, tag, 0, nullptr, &length) != 0) return std::nullopt;
  // The first call gave the length; an empty table is returned as an empty string without a second
  // load.
  std::string bytes(length, '\0');
  if (length > 0 &&
      FT_Load_Sfnt_Table(ftFace, tag, 0, reinterpret_cast<FT_Byte*>(bytes.data()), &length) != 0) {
    return std::nullopt;
  }
  return bytes;
}

namespace {

void PutU16(std::string& out, uint32_t value) {
  out.push_back(static_cast<char>(value >> 8 & 0xFF));
  out.push_back(static_cast<char>(value & 0xFF));
}

void PutU32(std::string& out, uint32_t value) {
  PutU16(out, value >> 16);
  PutU16(out, value & 0xFFFF);
}

// Overwrites four bytes in place, big-endian; the caller makes sure they exist.
void SetU32(std::string& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>(value >> (24 - 8 * i) & 0xFF);
}

// The sum of the data as big-endian 32-bit values, the last one padded with zero bytes.
uint32_t TableChecksum(std::string_view data) {
  // The sum wraps modulo 2^32. For the five bytes 00 00 00 01 02, the words are 1 and 0x02000000.
  uint32_t sum = 0;
  for (size_t i = 0; i < data.size(); i += 4) {
    uint32_t word = 0;
    for (size_t j = 0; j < 4; ++j) {
      word = word << 8 | (i + j < data.size() ? static_cast<unsigned char>(data[i + j]) : 0u);
    }
    sum += word;
  }
  return sum;
}

std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Reaching the end of the file is not an error, so an empty file gives an empty string.
  if (!in.good() && !in.eof()) {
    throw PlatformError("The font file " + path.string() + " cannot be read.");
  }
  return bytes;
}

bool IsSingleSfnt(std::string_view bytes) {
  // A plain sfnt begins with one of these three versions and a 12-byte header; collections and
  // other wrappers fail the test and are rebuilt from their tables.
  if (bytes.size() < 12) return false;
  const std::string_view version = bytes.substr(0, 4);
  return version == std::string_view("\x00\x01\x00\x00", 4) || version == "true" ||
         version == "OTTO";
}

}  // namespace

ScaledFont::ScaledFont(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ScaledFont::~ScaledFont() = default;
ScaledFont::ScaledFont(ScaledFont&&) noexcept = default;
ScaledFont& ScaledFont::operator=(ScaledFont&&) noexcept = default;

const FontFace& ScaledFont::Face() const {
  return impl_->face;
}
const FontRequest& ScaledFont::Request() const {
  return impl_->request;
}
Charset ScaledFont::CharacterSet() const {
  return impl_->charset;
}
double ScaledFont::EmHeight() const {
  return impl_->ScaleY(impl_->design.unitsPerEm);
}
double ScaledFont::EmWidth() const {
  return impl_->ScaleX(impl_->design.unitsPerEm);
}
uint32_t ScaledFont::GlyphIndex(char32_t character) const {
  return impl_->Glyph(character);
}

std::optional<std::string> ScaledFont::Table(uint32_t tag) const {
  return impl_->Table(tag);
}

std::string ScaledFont::FontFile() const {
  const FT_Face ftFace = impl_->ftFace;
  if (!FT_IS_SFNT(ftFace)) {
    throw PlatformError("The font " + impl_->face.family + " in " + impl_->face.file.string() +
                        " is no TrueType or OpenType font, so it has no font file to embed.");
  }
  std::string file = ReadWholeFile(impl_->face.file);
  // Only face 0 of a plain sfnt file is returned byte for byte.
  if (impl_->face.index == 0 && IsSingleSfnt(file)) return file;

  // A member of a collection, or a compressed web font: a file of its own made of its tables,
  // with the directory sorted by tag and the checksums the format asks for.
  FT_ULong count = 0;
  // numTables is a 16-bit field in the header, so more tables than that cannot be written.
  if (FT_Sfnt_Table_Info(ftFace, 0, nullptr, &count) != 0 || count == 0 || count > 0xFFFF) {
    throw PlatformError("The tables of the font " + impl_->face.family + " cannot be listed.");
  }
  std::vector<std::pair<uint32_t, std::string>> tables;
  for (FT_UInt i = 0; i < count; ++i) {
    FT_ULong tag = 0;
    FT_ULong length = 0;
    // A table whose entry cannot be listed is left out, but a listed table that cannot be loaded
    // makes the whole file fail.
    if (FT_Sfnt_Table_Info(ftFace, i, &tag, &length) != 0) continue;
    std::optional<std::string> data = impl_->Table(static_cast<uint32_t>(tag));
    if (!data) {
      throw PlatformError("The table of the font " + impl_->face.family + " in " +
                          impl_->face.file.string() + " cannot be read.");
    }
    tables.emplace_back(static_cast<uint32_t>(tag), std::move(*data));
  }
  std::sort(tables.begin(), tables.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });

  const auto numTables = static_cast<uint32_t>(tables.size());
  // entrySelector is the largest power of two not above numTables. For 10 tables: 2, 4 and 8 fit,
  // so it is 3, searchRange is 128 and rangeShift is 160 - 128 = 32.
  uint32_t entrySelector = 0;
  while ((2u << entrySelector) <= numTables) ++entrySelector;
  const uint32_t searchRange = 16u << entrySelector;
  const bool trueType = std::any_of(tables.begin(), tables.end(),
                                    [](const auto& t) { return t.first == TableTag("glyf"); });
  std::string out;
  PutU32(out, trueType ? 0x00010000u : TableTag("OTTO"));
  PutU16(out, numTables);
  PutU16(out, searchRange);
  PutU16(out, entrySelector);
  PutU16(out, numTables * 16 - searchRange);
  // Table data starts after the 12-byte header and a 16-byte entry per table. Each table is padded
  // to four bytes: a 5-byte table takes (5 + 3) & ~3 = 8.
  size_t offset = 12 + 16 * tables.size();
  size_t headOffset = 0;
  for (auto& [tag, data] : tables) {
    // head's checkSumAdjustment is zeroed before head's checksum is taken, because both that
    // checksum and the whole-file sum must see the field as zero.
    if (tag == TableTag("head") && data.size() >= 12) SetU32(data, 8, 0);
    PutU32(out, tag);
    PutU32(out, TableChecksum(data));
    PutU32(out, static_cast<uint32_t>(offset));
    PutU32(out, static_cast<uint32_t>(data.size()));
    if (tag == TableTag("head")) headOffset = offset;
    offset += (data.size() + 3) & ~size_t{3};
  }
  for (const auto& [tag, data] : tables) {
    out += data;
    out.append((4 - data.size() % 4) % 4, '\0');
  }
  // Table offsets start at 12 or more, so 0 means there is no head. The adjustment makes the whole
  // file sum to 0xB1B0AFBA.
  if (headOffset != 0) SetU32(out, headOffset + 8, 0xB1B0AFBAu - TableChecksum(out));
  return out;
}

}  // namespace platform
